#pragma once

#include <QFrame>
#include <QPoint>

#include <memory>

class QMimeData;

// The small always-on-top window that takes drops while the main window is hidden in the
// notification area. It shows only the program's sign, moves with a left-button drag, and
// hands its right click, double click and drops to the main frame, which treats them like
// the tray icon's and its own. Every new window starts near the top right of the primary
// screen; its position is not remembered.
class CDropWnd final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDropWnd)

public:
    // A window of its own; the main frame destroys it.
    CDropWnd();

    // Where every new window starts: 100 px left of the primary screen's right edge,
    // 20 px below its top.
    static QPoint startPosition();

    bool isDragging() const { return m_bDragging; }

signals:
    void contextMenuRequested();
    void toggleRequested();
    // A copy of the dropped data, handed over after the drop has finished, so that the
    // drag source is not kept waiting while the job's settings dialog is open.
    void itemsDropped(std::shared_ptr<const QMimeData> data);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // A close request (Alt+F4, the window manager's close) does nothing, like Escape: the
    // window goes only with its option.
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_bDragging = false;
    QPoint m_ptGrab; // where the left button went down, in window coordinates
};
