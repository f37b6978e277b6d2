#pragma once

#include <QIcon>
#include <QString>

namespace window {

// The program's icon from the PNGs of its drawn sizes in `folder` (one sub-folder a size, each
// holding `file`). Each size is read from its file when asked for and not kept: the window
// system copies what it needs once, and the six decoded pictures would otherwise stay in
// memory for the life of the program.
QIcon ProgramIcon(const QString &folder, const QString &file);

} // namespace window
