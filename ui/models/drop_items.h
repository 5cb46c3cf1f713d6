#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class CJob;
class QMimeData;

// Turning a drop from a file manager into a job. A drop delivers text/uri-list (file:// and
// smb:// URLs) or plain text lines holding UNC or local paths; smb://host/share/path becomes
// the UNC path \\host\share\path.

// The usable paths of the drop, in the order the drop delivers them.
QStringList DroppedPaths(const QMimeData &mime);
// Whether the drop holds at least one usable path (for dragEnterEvent).
bool CanDropItems(const QMimeData &mime);
// The computer a path lives on: the name after the two leading backslashes of a UNC path,
// "本地電腦" for anything else.
QString ComputerOfPath(const QString &path);
// A new job holding the paths, the last one delivered first, and the computer of the last
// one delivered; null when there are no paths.
std::unique_ptr<CJob> MakeJobFromPaths(const QStringList &paths);
std::unique_ptr<CJob> MakeDropJob(const QMimeData &mime);
