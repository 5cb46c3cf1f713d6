/*
 * Applies the shared look and behaviour of the flat lists to a view whose model is already
 * attached.
 */
#include "ui/widgets/list_control.h"

#include <QHeaderView>
#include <QTreeView>

void SetUpListControl(QTreeView &view, std::span<const int> columnWidths)
{
    view.setRootIsDecorated(false);
    view.setItemsExpandable(false);
    view.setUniformRowHeights(true); // cheap with long lists
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setAllColumnsShowFocus(true);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Makes Qt emit customContextMenuRequested, the signal both list views build their menus on.
    view.setContextMenuPolicy(Qt::CustomContextMenu);

    QHeaderView *header = view.header();
    header->setStretchLastSection(false);
    header->setHighlightSections(true);
    // Widths go by column index; columns beyond the span keep the header's default.
    for (int column = 0; column < static_cast<int>(columnWidths.size()); ++column)
        header->resizeSection(column, columnWidths[column]);
}
