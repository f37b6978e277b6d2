#include "local_time.h"

namespace window {

// Windows keeps the zone in memory: Qt's reading touches no file.
QTime LocalTimeNow()
{
    return QTime::currentTime();
}

void WatchTimeZone(QObject *) {}

} // namespace window
