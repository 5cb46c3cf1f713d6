/*
 * Tests, copies and accepts dropped data; acceptAsCopy relies on acceptable, and copy yields data
 * that no longer depends on the event.
 */
#include "ui/widgets/drop_data.h"

#include "ui/models/drop_items.h"

#include <QDropEvent>

namespace drop_data {

bool acceptable(const QMimeData *data)
{
    return data && CanDropItems(*data);
}

std::shared_ptr<const QMimeData> copy(const QMimeData *data)
{
    // Null data yields an empty object, so callers never get a null pointer.
    auto copied = std::make_shared<QMimeData>();
    if (data) {
        for (const QString &format : data->formats())
            copied->setData(format, data->data(format));
    }
    return copied;
}

bool acceptAsCopy(QDropEvent *event)
{
    if (!acceptable(event->mimeData()) || !(event->possibleActions() & Qt::CopyAction))
        return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

} // namespace drop_data
