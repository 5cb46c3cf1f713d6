/*
 * Builds a main frame over recording services and checks how the main window, the tray icon and
 * the drop window hide and show one another. A test calls makeFrame first, since no frame exists
 * before that, and its flag decides whether there is an icon. Input then goes in through the
 * window state, OnTrayHide and OnTrayShow, the menu actions or mouse events. The result is read
 * back as the window's visibility and the mainVisible flag, which have to agree.
 */
#include "tests/gui/gui_support.h"
#include "ui/widgets/drop_wnd.h"
#include "ui/widgets/tray_icon.h"

#include <QAction>
#include <QMenu>

namespace {

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::resetRunState(); }
    // Runs before the members are destroyed, so the frame still exists while the state is reset.
    void TearDown() override { testsupport::resetRunState(); }

    void makeFrame(bool trayAvailable)
    {
        FrameServices services = guitest::recordingServices(calls);
        services.trayAvailable = trayAvailable;
        frame = std::make_unique<CMainFrame>(guitest::placeholderPanes(), std::move(services));
        frame->show();
    }

    // Adds the minimised bit to the state the window already has, so a maximised one keeps that
    // bit too.
    void minimise()
    {
        frame->setWindowState(frame->windowState() | Qt::WindowMinimized);
        // Handling one event can post another, so several passes are made before the caller looks
        // at the result.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // Declared before the frame and so destroyed after it: the frame's services were built from
    // this object.
    guitest::FrameCalls calls;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(TrayTest, MenuHoldsShowHideAndExitInOrder)
{
    makeFrame(false);
    QStringList items;
    // A separator would show up as a dash, so the one comparison covers order, object names and
    // texts, and also that no separator is there.
    for (QAction *action : frame->tray().menu()->actions())
        items << (action->isSeparator() ? QStringLiteral("-")
                                        : action->objectName() + ' ' + action->text());
    EXPECT_EQ(items, (QStringList{"107 顯示主視窗", "108 隱藏主視窗", "109 關閉本程式"}));
}

TEST_F(TrayTest, WithoutANotificationAreaMinimisingOnlyMinimises)
{
    makeFrame(false);
    EXPECT_FALSE(frame->tray().hasIcon());
    frame->setDropWindowShown(true);
    minimise();
    EXPECT_TRUE(frame->isMinimized());
    EXPECT_TRUE(frame->isVisible()) << "the window must stay reachable from the taskbar";
    // Minimised is not the same as hidden by the tray handler, so the flag stays true.
    EXPECT_TRUE(frame->tray().mainVisible());
    ASSERT_TRUE(frame->dropWindow());
    EXPECT_TRUE(frame->dropWindow()->isVisible());
    // A window manager minimises the windows that belong to the main window with it.
    EXPECT_EQ(frame->dropWindow()->parentWidget(), nullptr);
}

TEST_F(TrayTest, WithANotificationAreaMinimisingHidesAndTheIconBringsItBack)
{
    makeFrame(true);
    ASSERT_TRUE(frame->tray().hasIcon());
    EXPECT_EQ(frame->tray().icon()->toolTip(), QStringLiteral("霞舟"));
    EXPECT_FALSE(frame->tray().icon()->icon().isNull());
    frame->setDropWindowShown(true);

    minimise();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(frame->tray().mainVisible());
    ASSERT_TRUE(frame->dropWindow());
    EXPECT_TRUE(frame->dropWindow()->isVisible()) << "the drop window stays on screen";

    // Double click on the icon: shown again, not minimised, in front.
    emit frame->tray().icon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_TRUE(frame->tray().mainVisible());

    // The double click is a toggle: the window is visible by now, so the same event hides it.
    emit frame->tray().icon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(frame->isVisible());
    // A single click does nothing.
    emit frame->tray().icon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(frame->isVisible());
}

// The program never stays hidden with nothing on screen to bring it back: no icon (its
// notification area went away, or there never was one) and no drop window.
TEST_F(TrayTest, AHiddenWindowWithNoWayBackShowsItselfAgain)
{
    makeFrame(false);
    frame->tray().OnTrayHide();
    EXPECT_FALSE(frame->isVisible());
    // Nothing is triggered here; the window has to come back by itself within 3000 ms.
    EXPECT_TRUE(guitest::waitFor([this] { return frame->isVisible(); }, 3000));
    EXPECT_TRUE(frame->tray().mainVisible());

    frame->setDropWindowShown(true);
    frame->tray().OnTrayHide();
    // This wait must outlast the delay after which the window would show itself, or the check
    // would pass without proving anything.
    EXPECT_FALSE(guitest::waitFor([this] { return frame->isVisible(); }, 1500))
        << "the drop window is a way back";
}

TEST_F(TrayTest, ShowAndHideItemsSetTheFlagAlsoWhenNothingChanges)
{
    makeFrame(true);
    QMenu *menu = frame->tray().menu();
    QAction *show = menu->findChild<QAction *>(QStringLiteral("107"));
    QAction *hide = menu->findChild<QAction *>(QStringLiteral("108"));
    show->trigger();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->tray().mainVisible());
    hide->trigger();
    // The second trigger finds the window hidden already; it must not act as a toggle and bring it
    // back.
    hide->trigger();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(frame->tray().mainVisible());
    show->trigger();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->tray().mainVisible());
}

TEST_F(TrayTest, ShowingAMaximisedWindowRestoresItsNormalSize)
{
    makeFrame(false);
    frame->showMaximized();
    QApplication::processEvents();
    // The window is visible and maximised at this call, so it goes back to normal. Below, the same
    // call finds it hidden and leaves it maximised.
    frame->tray().OnTrayShow();
    EXPECT_FALSE(frame->isMaximized());

    // Coming back from the notification area keeps the state it was hidden from.
    frame->showMaximized();
    frame->tray().OnTrayHide();
    frame->tray().OnTrayShow();
    EXPECT_TRUE(frame->isMaximized());
}

TEST_F(TrayTest, TheDropWindowForwardsItsClicksToTheTrayHandler)
{
    makeFrame(true);
    frame->setDropWindowShown(true);
    CDropWnd *drop = frame->dropWindow();
    ASSERT_TRUE(drop);
    const QPoint inside = drop->mapToGlobal(QPoint(3, 3));

    guitest::sendMouseAt(drop, QEvent::MouseButtonDblClick, inside, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(drop->isVisible());
    guitest::sendMouseAt(drop, QEvent::MouseButtonDblClick, inside, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(frame->isVisible());

    // In a release event Qt leaves the released button out of the held buttons, hence NoButton
    // beside RightButton.
    guitest::sendMouseAt(drop, QEvent::MouseButtonRelease, inside, Qt::RightButton, Qt::NoButton);
    QMenu *menu = frame->tray().menu();
    ASSERT_TRUE(guitest::waitFor([menu] { return menu->isVisible(); }));
    // Closed again so that no popup stays open when the test ends.
    menu->hide();
}

} // namespace
