/*
 * Sends mouse, key and drag events straight to the small drop window and checks what it does with
 * them: moving itself, emitting signals or ignoring the event. A left press starts a drag that
 * lasts until the release; a right click or a double click only emits a signal for others to act
 * on. Dropped data leaves as a shared object that no longer depends on the source's. The last test
 * puts the main frame through the same drop events, as both targets must treat a proposed move
 * alike.
 */
#include "tests/gui/gui_support.h"
#include "ui/widgets/drop_wnd.h"
#include "ui/widgets/main_frame.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>

namespace {

using guitest::sendMouseAt;

// On a screen whose free area is 1920 by 1040 at (0, 0) this gives (1820, 20). The area's own
// origin is added so that a panel at the left or top, or a shifted screen, moves the point along.
QPoint expectedStart()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    return {screen.x() + screen.width() - 100, screen.y() + 20};
}

TEST(DropWindow, StartsNearTheTopRightAsASmallFramelessWindowOnTop)
{
    CDropWnd window;
    window.show();
    EXPECT_EQ(window.pos(), expectedStart());
    EXPECT_EQ(CDropWnd::startPosition(), expectedStart());
    EXPECT_EQ(window.objectName(), QStringLiteral("165"));
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.windowType(), Qt::Tool);
    EXPECT_TRUE(window.acceptDrops());
    EXPECT_LT(window.width(), 64);
    EXPECT_LT(window.height(), 64);
}

TEST(DropWindow, LeftDragKeepsTheGrabbedPointUnderTheCursorUntilRelease)
{
    CDropWnd window;
    window.show();
    const QPoint start = window.pos();
    // The window must keep this distance of (6, 7) from the cursor throughout the drag.
    const QPoint grab = start + QPoint(6, 7);

    sendMouseAt(&window, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(window.isDragging());
    sendMouseAt(&window, QEvent::MouseMove, grab + QPoint(-250, 40), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.pos(), start + QPoint(-250, 40));
    // Both offsets are counted from the grab point, so the window ends at start + (-300, 90);
    // adding up the two moves instead would give (-550, 130).
    sendMouseAt(&window, QEvent::MouseMove, grab + QPoint(-300, 90), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.pos(), start + QPoint(-300, 90));

    // The release ends the drag even far outside the window (the press grabbed the mouse).
    sendMouseAt(&window, QEvent::MouseButtonRelease, QPoint(5, 600), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(window.isDragging());
    // With no button held, a move must leave the window where the drag put it.
    sendMouseAt(&window, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.pos(), start + QPoint(-300, 90));
}

TEST(DropWindow, RightClickAndDoubleClickGoToTheTrayHandlerAndEscapeDoesNothing)
{
    CDropWnd window;
    window.show();
    QSignalSpy menu(&window, &CDropWnd::contextMenuRequested);
    QSignalSpy toggle(&window, &CDropWnd::toggleRequested);
    const QPoint inside = window.mapToGlobal(QPoint(4, 4));

    sendMouseAt(&window, QEvent::MouseButtonPress, inside, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(menu.count(), 0) << "the menu opens on the release";
    sendMouseAt(&window, QEvent::MouseButtonRelease, inside, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(menu.count(), 1);
    EXPECT_FALSE(window.isDragging());

    // The double click alone toggles; the release after it must add neither a second toggle nor a
    // menu.
    sendMouseAt(&window, QEvent::MouseButtonDblClick, inside, Qt::LeftButton, Qt::LeftButton);
    sendMouseAt(&window, QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(toggle.count(), 1);
    EXPECT_EQ(menu.count(), 1);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &escape);
    EXPECT_TRUE(window.isVisible());
    // A close request (Alt+F4) does nothing either: the window goes only with its option.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
}

TEST(DropWindow, ADropIsHandedOnAsAnIndependentCopy)
{
    CDropWnd window;
    window.show();
    std::shared_ptr<const QMimeData> received;
    QObject::connect(&window, &CDropWnd::itemsDropped,
                     [&received](std::shared_ptr<const QMimeData> data) { received = data; });
    const QList<QUrl> urls{QUrl(QStringLiteral("smb://PC1/share/docs")),
                           QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt"))};
    {
        // The events and the data they carry are destroyed at the end of this block, so only a
        // real copy can still hold the URLs when they are compared.
        QMimeData dragged;
        dragged.setUrls(urls);
        QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, &dragged, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(3, 3), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);
        EXPECT_TRUE(drop.isAccepted());
    }
    ASSERT_TRUE(received);
    EXPECT_EQ(received->urls(), urls);

    // An image without URLs is nothing the window takes, and it must turn it down on entry.
    QMimeData image;
    image.setImageData(QColor(Qt::red));
    QDragEnterEvent refused(QPoint(3, 3), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// A source that proposes a move would delete the files after the drop: both drop targets
// take every drop as a copy, and refuse a source that allows no copy.
TEST(DropTargets, TakeADropAsACopyWhateverTheSourceProposes)
{
    // Declared before the frame because the services keep references to it and must not outlive
    // it.
    guitest::FrameCalls calls;
    CMainFrame frame(guitest::placeholderPanes(), guitest::recordingServices(calls));
    CDropWnd window;
    QMimeData dragged;
    dragged.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    for (QWidget *target : {static_cast<QWidget *>(&frame), static_cast<QWidget *>(&window)}) {
        SCOPED_TRACE(target->metaObject()->className());
        QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction | Qt::MoveAction, &dragged,
                              Qt::LeftButton, Qt::NoModifier);
        // The proposal is set to move first; the copy found afterwards can then only come from the
        // target.
        enter.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(QPointF(3, 3), Qt::CopyAction | Qt::MoveAction, &dragged, Qt::LeftButton,
                        Qt::NoModifier);
        drop.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(target, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);

        QDragEnterEvent moveOnly(QPoint(3, 3), Qt::MoveAction, &dragged, Qt::LeftButton,
                                 Qt::NoModifier);
        QApplication::sendEvent(target, &moveOnly);
        EXPECT_FALSE(moveOnly.isAccepted());
    }
}

} // namespace
