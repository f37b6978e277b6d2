#pragma once

#include "layout.h"
#include "parts.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <array>
#include <string_view>

class QFont;

namespace window {

// The form's elements, built row by row from the layout and found again by name.
class Elements {
public:
    // Builds every row but the window itself and the timers into `form`.
    void build(QWidget *form);

    // The element of that name, or none.
    QWidget *operator[](std::string_view name) const;
    // The element of that name, which must be of that kind: anything else ends the program at
    // once, naming the element.
    template <class T> T *get(std::string_view name) const
    {
        auto *element = qobject_cast<T *>((*this)[name]);
        if (!element)
            Missing(name, T::staticMetaObject.className());
        return element;
    }
    // The elements the handlers work on.
    Parts parts() const;

private:
    QWidget *create(const ElementRow &row, QWidget *container);
    [[noreturn]] static void Missing(std::string_view name, const char *kind);

    QHash<QString, QWidget *> m_byName;
};

// A family the widget can be drawn in, with the sizes in logical pixels at which its letters fit
// the layout's boxes.
struct FontChoice {
    std::string_view family;
    int bold825, bold975, regular;
};

// In order of preference; the first one installed that Qt draws at its sizes is used.
// clang-format off
inline constexpr std::array<FontChoice, 4> kFontChoices{{
//   family                  bold 8.25  bold 9.75  default
    {"MS Sans Serif",        11,        13,        11},  // the design font; 8.25 and 9.75 pt at 96 dpi
    {"Microsoft Sans Serif", 11,        13,        11},  // its outline successor, same widths
    {"Noto Sans",            11,        13,        10},  // wider letters
    {"DejaVu Sans",          10,        12,        9},   // wider still
}};
// clang-format on

// The font of each kind, in the first installed family of kFontChoices.
QFont FontOf(FontKind kind);
QFont FontOf(FontKind kind, const FontChoice &choice);
// The family FontOf uses on this system.
const FontChoice &ChosenFontFamily();
QString ToQString(std::string_view text);

} // namespace window
