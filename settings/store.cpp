#include "store.h"

#include <QSettings>

namespace settings {

namespace {

QString KeyPath(Field field)
{
    const std::string_view key = RowOf(field).key;
    return QString::fromUtf8(kSection.data(), qsizetype(kSection.size())) + u'/' +
           QString::fromUtf8(key.data(), qsizetype(key.size()));
}

QString ApplicationName()
{
    return QString::fromUtf8(kApplication.data(), qsizetype(kApplication.size()));
}

} // namespace

void SaveField(Field field, const QString &text)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, ApplicationName(),
                    ApplicationName());
    store.setValue(KeyPath(field), text.trimmed());
    store.sync();
}

std::array<QString, 3> ReadAllFields()
{
    // Opened afresh each time, so that a file edited by hand while the widget runs is seen.
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, ApplicationName(),
                          ApplicationName());
    std::array<QString, 3> texts;
    for (const FieldRow &row : kFields) {
        const QVariant value = store.value(KeyPath(row.field));
        // A list, a number or a byte array put there by hand is not one of our texts.
        if (value.typeId() == QMetaType::QString)
            texts[static_cast<std::size_t>(row.field)] = value.toString();
    }
    return texts;
}

} // namespace settings
