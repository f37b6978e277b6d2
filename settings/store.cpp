#include "store.h"

namespace settings {

namespace {

QString KeyPath(Field field)
{
    const std::string_view key = RowOf(field).key;
    return QString::fromUtf8(kSection.data(), qsizetype(kSection.size())) + u'/' +
           QString::fromUtf8(key.data(), qsizetype(key.size()));
}

} // namespace

bool SaveField(Field field, const QString &text)
{
    return WriteValues({
        {KeyPath(field), text.trimmed()}
    });
}

std::array<QString, 3> ReadAllFields()
{
    QStringList keys;
    for (const FieldRow &row : kFields)
        keys.append(KeyPath(row.field));
    const QVariantMap values = ReadValues(keys);
    std::array<QString, 3> texts;
    for (const FieldRow &row : kFields) {
        const QVariant value = values.value(KeyPath(row.field));
        // A list, a number or a byte array put there by hand is not one of our texts.
        if (value.typeId() == QMetaType::QString)
            texts[static_cast<std::size_t>(row.field)] = value.toString();
    }
    return texts;
}

} // namespace settings
