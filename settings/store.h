#pragma once

#include "fields.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>

namespace settings {

// The per-user settings service: an INI file under $XDG_CONFIG_HOME on Linux, the registry
// under HKEY_CURRENT_USER on Windows. Failures are silent by design: a store that cannot be
// read reads as empty texts, a write that fails leaves the caller's state as it was.

// Trims the text and writes it under the field's key, straight through to the store; false
// when the store did not take it.
bool SaveField(Field field, const QString &text);

// All three keys in field order; a key never saved, or holding no text, reads as "".
std::array<QString, 3> ReadAllFields();

// The one way into the store for every part of the program, keys given as "Group/Key". Its
// places are checked before Qt opens them: something other than a plain file where the store
// belongs (a FIFO, a folder, a device, a file far larger than any store), or a store reached
// through a folder that another user may change, reads as empty and is never written. Without
// a home folder to keep the store in, or in a home of another user, the values are kept for
// this run only and nothing is written.

// The values of those keys that the store holds.
QVariantMap ReadValues(const QStringList &keys);

// Writes all the values in one go; false when the store did not take them. A value that was
// not taken is not kept anywhere either: no later read shows it and no later write brings it
// back.
bool WriteValues(const QVariantMap &values);

// The store as the window sees it; a test may stand between the two to watch every call.
class Store {
public:
    virtual ~Store() = default;
    virtual void save(Field field, const QString &text) { SaveField(field, text); }
    virtual std::array<QString, 3> readAll() { return ReadAllFields(); }
};

} // namespace settings
