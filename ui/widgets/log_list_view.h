#pragma once

#include <QTreeView>

#include <memory>

class CDecoratedModel;
class CLogView;
class QMenu;

// The message log pane: a report-style list over CLogView, each line in its kind's icon
// and colours, brought into view as it is appended, with "清除訊息" on a right click
// anywhere.
class CLogListView final : public QTreeView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CLogListView)

public:
    explicit CLogListView(CLogView &log, QWidget *parent = nullptr);
    ~CLogListView() override;

    // The context menu: one item, "清除訊息" (objectName "110"), that clears the log.
    std::unique_ptr<QMenu> contextMenu();

private:
    CLogView &m_log;
    CDecoratedModel *m_decorated;
};
