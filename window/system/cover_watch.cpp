/*
 * Signals cover changes, dropping repeated reports.
 */
#include "cover_watch.h"

namespace window {

void CoverWatch::setCovered(bool covered)
{
    if (covered == m_covered)
        return;
    // Stored before the signal, so slots calling isCovered() see the new state.
    m_covered = covered;
    emit coveredChanged();
}

} // namespace window
