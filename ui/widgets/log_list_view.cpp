/*
 * Shows the log and follows it: each appended line is announced with its row number, and the view
 * scrolls there. Clearing goes the other way, from a menu built anew for each right click to the
 * log itself.
 */
#include "ui/widgets/log_list_view.h"

#include "res/object_name.h"
#include "res/resource_ids.h"
#include "ui/models/log_view.h"
#include "ui/models/texts.h"
#include "ui/widgets/decorated_model.h"
#include "ui/widgets/list_control.h"

#include <QMenu>

CLogListView::CLogListView(CLogView &log, QWidget *parent)
    : QTreeView(parent)
    , m_log(log)
    , m_decorated(new CDecoratedModel(log, this))
{
    setModel(m_decorated);
    SetUpListControl(*this, CLogView::kColumnWidths);

    connect(&log, &CLogView::lineAppended, this, [this](int row) {
        // The index has to come from the decorated model, the one this view shows; an index of the
        // log itself would be foreign to it.
        scrollTo(m_decorated->index(row, 0), QAbstractItemView::EnsureVisible);
    });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        // The temporary menu lives until exec returns, then is deleted.
        contextMenu()->exec(viewport()->mapToGlobal(position));
    });
}

CLogListView::~CLogListView() = default;

std::unique_ptr<QMenu> CLogListView::contextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    QAction *clear = menu->addAction(texts::clearLogCommand());
    clear->setObjectName(res::objectName(res::ID_LOG_CLEAR));
    connect(clear, &QAction::triggered, this, [this] { m_log.OnClearLog(); });
    return menu;
}
