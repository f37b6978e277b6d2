#include "placement.h"

#include "fields.h"

#include <QSettings>

namespace settings {

namespace {

const QString kLeftKey = QStringLiteral("Window/Left");
const QString kTopKey = QStringLiteral("Window/Top");

// A whole number written as text (the INI file, a string in the registry) or as a number
// (a value put into the registry by hand); anything else is no number.
std::optional<int> WholeNumber(const QVariant &value)
{
    bool ok = false;
    int number = 0;
    if (value.typeId() == QMetaType::QString)
        number = value.toString().trimmed().toInt(&ok, 10);
    else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
             value.typeId() == QMetaType::UInt)
        number = value.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

} // namespace

std::unique_ptr<QSettings> OpenUserStore()
{
    const QString name = QString::fromUtf8(kApplication.data(), qsizetype(kApplication.size()));
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, name, name);
}

std::optional<QPoint> ReadPlacement()
{
    const std::unique_ptr<QSettings> store = OpenUserStore();
    const std::optional<int> left = WholeNumber(store->value(kLeftKey));
    const std::optional<int> top = WholeNumber(store->value(kTopKey));
    if (!left || !top)
        return std::nullopt;
    return QPoint(*left, *top);
}

void SavePlacement(QPoint topLeft)
{
    const std::unique_ptr<QSettings> store = OpenUserStore();
    store->setValue(kLeftKey, QString::number(topLeft.x()));
    store->setValue(kTopKey, QString::number(topLeft.y()));
    store->sync();
}

} // namespace settings
