#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// The settings store in the platform's own form, read and written around the program's own
// store code: the INI file $XDG_CONFIG_HOME/Halvora/Halvora.conf on Linux, the registry key
// HKEY_CURRENT_USER\Software\Halvora\Halvora on Windows. Keys are "Section/Key".
namespace testsupport::nativestore {

// Points the store and the runtime folder under the folder, and returns the configuration
// folder it names. Call before anything reads the store: its place is fixed at first use.
// Where the store is still not a scratch one, says so and ends the test program.
QString UseScratchFolder(const QString &folder);

// Whether the store is a scratch one that a test may wipe: on Linux a configuration folder
// set for the test, on Windows a Wine prefix made for the test (tests/wine/prefix says so).
bool IsScratch();

// The file's path or the registry key's name, for messages.
QString Where();

// Whether the store holds anything: the file exists, or the key has values.
bool Exists();

QVariant Value(const QString &key);
bool Contains(const QString &key);

// Everything stored, to compare before and after: the file's bytes, or every value of the key
// with its type.
QByteArray Snapshot();

// Replaces the store with what this INI text holds: on Linux the very bytes, on Windows the
// values it names, each in the registry type Qt's own reading of the text gives it.
void Write(const QByteArray &ini);

// Removes the store, so that nothing was ever saved.
void Remove();

} // namespace testsupport::nativestore
