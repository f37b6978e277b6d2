// What only Windows needs, or rather does not: the Unix system's chores have no Windows form.
#include "platform.h"

namespace window::platform {

// Windows has neither closed standard descriptors nor these signals to catch.
void OpenStandardDescriptors() {}
void QuitOnTerminationSignals() {}

} // namespace window::platform
