#pragma once

#include "ui/models/job_commands.h"

#include <QTreeView>

#include <memory>

class CDecoratedModel;
class CJobSchedule;
class QMenu;

// The job list pane: a report-style list over CJobSchedule with one selected row, the
// context menu of the five job commands (enabled by the clicked job's state) and the
// double click. All decisions are the model's; this only routes clicks and commands.
class CJobListView final : public QTreeView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CJobListView)

public:
    explicit CJobListView(CJobSchedule &schedule, QWidget *parent = nullptr);
    ~CJobListView() override;

    // The first selected row; -1 when none is selected.
    int selectedRow() const;
    // The context menu for a right click on row, whose actions run the commands on the
    // selected row; null off any row. Each action's objectName is its command id.
    std::unique_ptr<QMenu> contextMenuFor(int row);
    // Runs a command of the menu on the selected row.
    void runCommand(job_commands::Command command);

private:
    void showContextMenu(const QPoint &position);

    CJobSchedule &m_schedule;
    CDecoratedModel *m_decorated;
};
