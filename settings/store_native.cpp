// The store where the system keeps settings of its own kind: the registry on Windows, the
// preferences of macOS. Qt writes them straight through, with no file of ours to check.
#include "store.h"

#include <QSettings>

namespace settings {

namespace {

QString ApplicationName()
{
    return QString::fromUtf8(kApplication.data(), qsizetype(kApplication.size()));
}

} // namespace

QVariantMap ReadValues(const QStringList &keys)
{
    // Opened afresh each time, so that a change made by hand while the widget runs is seen.
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, ApplicationName(),
                          ApplicationName());
    QVariantMap values;
    for (const QString &key : keys)
        if (const QVariant value = store.value(key); value.isValid())
            values.insert(key, value);
    return values;
}

bool WriteValues(const QVariantMap &values)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, ApplicationName(),
                    ApplicationName());
    for (auto value = values.begin(); value != values.end(); ++value)
        store.setValue(value.key(), value.value());
    store.sync();
    return store.status() == QSettings::NoError;
}

} // namespace settings
