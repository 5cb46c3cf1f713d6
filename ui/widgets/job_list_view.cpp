/*
 * Puts the job schedule on screen and turns mouse input into calls on it by row number. A right
 * click selects the row, asks the schedule which commands are enabled there and shows them as a
 * menu; a chosen item goes through runCommand, which reads the selection again. Row numbers from
 * the decorated model go to the schedule unconverted, so both must keep the same row order.
 */
#include "ui/widgets/job_list_view.h"

#include "res/object_name.h"
#include "ui/models/job_schedule.h"
#include "ui/widgets/decorated_model.h"
#include "ui/widgets/list_control.h"

#include <QMenu>

CJobListView::CJobListView(CJobSchedule &schedule, QWidget *parent)
    : QTreeView(parent)
    , m_schedule(schedule)
    , m_decorated(new CDecoratedModel(schedule, this))
{
    // The model comes before the set-up: the header has no sections to resize until it is
    // attached, and the column widths would be lost.
    setModel(m_decorated);
    SetUpListControl(*this, CJobSchedule::kColumnWidths);

    connect(this, &QWidget::customContextMenuRequested, this, &CJobListView::showContextMenu);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { m_schedule.OnDblclk(index.row()); });
}

CJobListView::~CJobListView() = default;

int CJobListView::selectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

std::unique_ptr<QMenu> CJobListView::contextMenuFor(int row)
{
    const auto enabled = m_schedule.OnRclick(row);
    if (!enabled)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    // Flags and commands pair by position: (*enabled)[2] belongs to kMenuOrder[2], so both must
    // keep one order.
    for (std::size_t i = 0; i < job_commands::kMenuOrder.size(); ++i) {
        const job_commands::Command command = job_commands::kMenuOrder[i];
        QAction *action = menu->addAction(job_commands::commandText(command));
        action->setObjectName(res::objectName(job_commands::commandId(command)));
        action->setEnabled((*enabled)[i]);
        connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
    }
    return menu;
}

void CJobListView::runCommand(job_commands::Command command)
{
    // Read when the command runs, not when the menu was built; with nothing selected the
    // schedule's handler receives -1.
    const int row = selectedRow();
    switch (command) {
    case job_commands::Command::Schedule:
        m_schedule.OnScheduleJob(row);
        break;
    case job_commands::Command::Pause:
        m_schedule.OnPauseJob(row);
        break;
    case job_commands::Command::Reset:
        m_schedule.OnResetJob(row);
        break;
    case job_commands::Command::Delete:
        m_schedule.OnDeleteJob(row);
        break;
    case job_commands::Command::Properties:
        m_schedule.OnJobProperties(row);
        break;
    }
}

// A right click selects the row under the pointer, so the command applies to it.
void CJobListView::showContextMenu(const QPoint &position)
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    // exec blocks until the menu closes, so the owning pointer outlives the chosen action's
    // handler.
    if (auto menu = contextMenuFor(index.row()))
        menu->exec(viewport()->mapToGlobal(position));
}
