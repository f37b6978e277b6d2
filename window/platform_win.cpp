// What differs on Windows: the Unix system's chores have no Windows form, and a bitmap font is
// drawn one strike too big.
#include "platform.h"

#include <QFontDatabase>

namespace window::platform {

// Windows has neither closed standard descriptors nor these signals to catch.
void OpenStandardDescriptors() {}
void QuitOnTerminationSignals() {}

bool DrawsFamilyAtItsSizes(const QString &family)
{
    return QFontDatabase::isSmoothlyScalable(family);
}

// The Windows platform plugin always opens: there is no display to miss.
DisplayOpening::DisplayOpening() = default;
DisplayOpening::~DisplayOpening() = default;
void DisplayOpening::opened() {}

} // namespace window::platform
