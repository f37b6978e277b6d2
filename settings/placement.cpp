#include "placement.h"

#include "store.h"

#include <limits>

namespace settings {

namespace {

const QString kLeftKey = QStringLiteral("Window/Left");
const QString kTopKey = QStringLiteral("Window/Top");

// A whole number written as text (the INI file, a string in the registry) or as a number
// (a value put into the registry by hand); anything else is no number. A number beyond int's
// range is none either: QVariant::toInt() would cut a 64-bit one down to its low bits.
std::optional<int> WholeNumber(const QVariant &value)
{
    bool ok = false;
    int number = 0;
    if (value.typeId() == QMetaType::QString) {
        number = value.toString().trimmed().toInt(&ok, 10);
    } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
               value.typeId() == QMetaType::UInt) {
        const qlonglong wide = value.toLongLong(&ok);
        ok = ok && wide >= std::numeric_limits<int>::min() &&
             wide <= std::numeric_limits<int>::max();
        number = int(wide);
    }
    return ok ? std::optional<int>(number) : std::nullopt;
}

} // namespace

std::optional<QPoint> ReadPlacement()
{
    const QVariantMap stored = ReadValues({kLeftKey, kTopKey});
    const std::optional<int> left = WholeNumber(stored.value(kLeftKey));
    const std::optional<int> top = WholeNumber(stored.value(kTopKey));
    if (!left || !top)
        return std::nullopt;
    return QPoint(*left, *top);
}

void SavePlacement(QPoint topLeft)
{
    WriteValues({
        {kLeftKey, QString::number(topLeft.x())},
        {kTopKey,  QString::number(topLeft.y())}
    });
}

} // namespace settings
