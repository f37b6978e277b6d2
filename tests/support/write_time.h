#pragma once

#include <QDateTime>
#include <QFile>

namespace testsupport {

// Dates a file the test has just written with a time of its own. The store tells a changed
// file by its size and modification time, so two writes of one length within a tick of the
// file system's clock read as one, where a person's edits come seconds apart: each write here
// gets the next second after a fixed day, which no other write in the process has.
inline void StampAsNewWrite(QFile &file)
{
    static qint64 writes = 0;
    file.flush();
    file.setFileTime(QDateTime::fromSecsSinceEpoch(1577836800 + ++writes, Qt::UTC),
                     QFileDevice::FileModificationTime);
}

} // namespace testsupport
