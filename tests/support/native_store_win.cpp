/*
 * Keeps the store as values under one registry key, each call opening that key anew through
 * Registry(), so no state is held between calls.
 */
#include "native_store.h"

#include <QSettings>
#include <QTemporaryFile>

namespace testsupport::nativestore {

namespace {

// Opened by its full name, not by organisation and application as the program does, so that a
// store written anywhere else is not found.
QSettings Registry()
{
    return QSettings(Where(), QSettings::NativeFormat);
}

} // namespace

bool IsScratch()
{
    return qEnvironmentVariable("HALVORA_SCRATCH_PREFIX") == QStringLiteral("1");
}

QString Where()
{
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Halvora\\Halvora");
}

bool Exists()
{
    return !Registry().allKeys().isEmpty();
}

QVariant Value(const QString &key)
{
    return Registry().value(key);
}

bool Contains(const QString &key)
{
    return Registry().contains(key);
}

QByteArray Snapshot()
{
    const QSettings registry = Registry();
    QByteArray snapshot;
    for (const QString &key : registry.allKeys()) {
        const QVariant value = registry.value(key);
        // The type name keeps equal texts apart: the number 5 gives "Section/Key=int:5", the
        // string "Section/Key=QString:5".
        snapshot += key.toUtf8() + '=' + value.typeName() + ':' + value.toByteArray() + '\n';
    }
    return snapshot;
}

void Write(const QByteArray &ini)
{
    QTemporaryFile file;
    if (!file.open())
        return;
    file.write(ini);
    // Closed so that the bytes are on disk before QSettings reads them by name; the file itself
    // lasts until the function returns.
    file.close();
    const QSettings text(file.fileName(), QSettings::IniFormat);
    QSettings registry = Registry();
    // Values the text does not name would otherwise outlive the write.
    registry.clear();
    for (const QString &key : text.allKeys())
        registry.setValue(key, text.value(key));
    registry.sync();
}

void Remove()
{
    QSettings registry = Registry();
    registry.clear();
    registry.sync();
}

} // namespace testsupport::nativestore
