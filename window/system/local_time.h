#pragma once

#include <QTime>

class QObject;

namespace window {

// The time of day in the machine's time zone, read without touching the file system: Qt's own
// reading asks the C library to look at the zone file again at every call (a stat of
// /etc/localtime each time), which the clock would pay twice a second. The zone is read once
// and again only when WatchTimeZone's watch sees it change.
QTime LocalTimeNow();

// Has the zone read again whenever the machine's time zone is changed, for as long as `parent`
// lives. Where the zone is never cached, nothing.
void WatchTimeZone(QObject *parent);

} // namespace window
