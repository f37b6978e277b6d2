#include "cover_watch.h"

#include <QWidget>

namespace window {

// Elsewhere nothing says so, and the window counts as seen whenever it is exposed.
CoverWatch *CoverWatch::create(QWidget *window)
{
    return new CoverWatch(window);
}

} // namespace window
