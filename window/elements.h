#pragma once

#include "layout.h"

#include <QHash>
#include <QString>

class QFont;
class QWidget;

namespace window {

// The form's elements, built row by row from the layout and found again by name.
class Elements {
public:
    // Builds every row but the window itself and the timers into `form`.
    void build(QWidget *form);

    QWidget *operator[](std::string_view name) const;
    template <class T> T *get(std::string_view name) const
    {
        return static_cast<T *>((*this)[name]);
    }

private:
    QWidget *create(const ElementRow &row, QWidget *container);

    QHash<QString, QWidget *> m_byName;
};

QFont FontOf(FontKind kind);
QString ToQString(std::string_view text);

} // namespace window
