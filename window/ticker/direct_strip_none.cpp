#include "direct_strip.h"

namespace window {

// Elsewhere the row paints every step through Qt.
DirectStrip *DirectStrip::create(QWidget *)
{
    return nullptr;
}

} // namespace window
