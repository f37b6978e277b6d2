#pragma once

#include "fields.h"

#include <QString>

#include <array>

namespace settings {

// The per-user settings service: an INI file under $XDG_CONFIG_HOME on Linux, the registry
// under HKEY_CURRENT_USER on Windows. Failures are silent by design: a store that cannot be
// read reads as empty texts, a write that fails leaves the caller's state as it was.

// Trims the text and writes it under the field's key, straight through to the store.
void SaveField(Field field, const QString &text);

// All three keys in field order; a key never saved, or holding no text, reads as "".
std::array<QString, 3> ReadAllFields();

// The store as the window sees it; a test may stand between the two to watch every call.
class Store {
public:
    virtual ~Store() = default;
    virtual void save(Field field, const QString &text) { SaveField(field, text); }
    virtual std::array<QString, 3> readAll() { return ReadAllFields(); }
};

} // namespace settings
