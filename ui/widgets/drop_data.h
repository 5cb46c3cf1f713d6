#pragma once

#include <QMimeData>

class QDropEvent;

#include <memory>

// What a drop on the main window or the drop window carries, copied out of the drop event
// so that it can be handled after the drag has finished.
namespace drop_data {

// True when the data holds items for a job (file or share URLs, or text naming paths).
bool acceptable(const QMimeData *data);

// An independent copy of every format of the data.
std::shared_ptr<const QMimeData> copy(const QMimeData *data);

// Accepts a drag or drop of items as a copy, never as the move a source may propose: a
// source that deletes after a move would lose the files. False (not accepted) when the data
// names no items or the source allows no copy.
bool acceptAsCopy(QDropEvent *event);

} // namespace drop_data
