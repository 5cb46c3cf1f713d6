#pragma once

#include <QMimeData>

#include <memory>

// What a drop on the main window or the drop window carries, copied out of the drop event
// so that it can be handled after the drag has finished.
namespace DropData {

// True when the data holds items for a job (file or share URLs, or text naming paths).
bool acceptable(const QMimeData *data);

// An independent copy of every format of the data.
std::shared_ptr<const QMimeData> copy(const QMimeData *data);

} // namespace DropData
