// A Unix session's end reaches the program as SIGTERM or SIGHUP, or as the loss of its display,
// which the platform files answer; no installer asks it to make way.
#include "end_request.h"

namespace window {

struct EndRequestWatch::Native {};

EndRequestWatch::EndRequestWatch(QWidget *) {}
EndRequestWatch::~EndRequestWatch() = default;

} // namespace window
