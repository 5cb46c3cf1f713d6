/*
 * Turns mouse and drag events on a small frameless window into movement and signals. A left press
 * stores the grab point that later moves use, while right clicks, double clicks and drops are only
 * emitted for a receiver to act on. Drag enter, move and drop share drop_data::acceptAsCopy, so
 * they apply the same test.
 */
#include "ui/widgets/drop_wnd.h"

#include "res/icons.h"
#include "res/object_name.h"
#include "res/resource_ids.h"
#include "ui/widgets/drop_data.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

namespace {

constexpr int kIconSize = 32;
constexpr int kRightEdgeOffset = 100;
constexpr int kTopOffset = 20;

} // namespace

CDropWnd::CDropWnd()
    : QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(res::objectName(res::IDD_DROPWND));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAcceptDrops(true);

    auto *sign = new QLabel(this);
    sign->setPixmap(res::icon(res::IDI_DROP).pixmap(kIconSize, kIconSize));
    // Every mouse event over the window belongs to the window itself.
    sign->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 2, 3, 2);
    layout->addWidget(sign);
    // The size hint comes from the layout, so the size can be fixed only after the sign has been
    // added.
    setFixedSize(sizeHint());
    move(startPosition());
}

QPoint CDropWnd::startPosition()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The available area leaves out panels and may not start at 0: with origin (0, 30) and width
    // 1920 the window starts at (1820, 50).
    return {screen.x() + screen.width() - kRightEdgeOffset, screen.y() + kTopOffset};
}

void CDropWnd::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The press grabs the mouse until the release, also outside the window.
        m_bDragging = true;
        m_ptGrab = event->position().toPoint();
    }
    QFrame::mousePressEvent(event);
}

void CDropWnd::mouseMoveEvent(QMouseEvent *event)
{
    // Subtracting the grab point keeps the same spot under the pointer: grabbed at (10, 8) with
    // the pointer now at (500, 300), the window moves to (490, 292).
    if (m_bDragging)
        move(event->globalPosition().toPoint() - m_ptGrab);
    QFrame::mouseMoveEvent(event);
}

void CDropWnd::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_bDragging = false;
    if (event->button() == Qt::RightButton)
        emit contextMenuRequested();
    QFrame::mouseReleaseEvent(event);
}

void CDropWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_bDragging = false;
        emit toggleRequested();
    }
    QFrame::mouseDoubleClickEvent(event);
}

void CDropWnd::dragEnterEvent(QDragEnterEvent *event)
{
    drop_data::acceptAsCopy(event);
}

void CDropWnd::dragMoveEvent(QDragMoveEvent *event)
{
    drop_data::acceptAsCopy(event);
}

void CDropWnd::dropEvent(QDropEvent *event)
{
    if (!drop_data::acceptAsCopy(event))
        return;
    // The event's data is valid only during the drop, so receivers get their own copy.
    emit itemsDropped(drop_data::copy(event->mimeData()));
}

void CDropWnd::closeEvent(QCloseEvent *event)
{
    event->ignore();
}
