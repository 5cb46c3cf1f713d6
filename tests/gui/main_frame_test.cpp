/*
 * Tests the main window with placeholder panes and with services that record their calls instead
 * of acting. A command is triggered through its QAction, and the test then compares
 * ProgramOptions, the visible widgets and the counters in calls. The second half covers the close,
 * whose order is: prepare, wait for a running job, save, remove the tray icon, run the shutdown
 * countdown if it is switched on, and finish. The requests in these tests can come from the user,
 * the tray, the job list or the system, and must lead to one save and one end.
 */
#include "tests/gui/gui_support.h"
#include "ui/widgets/drop_wnd.h"
#include "ui/widgets/tray_icon.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

using namespace std::chrono_literals;

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::resetRunState(); }
    void TearDown() override { testsupport::resetRunState(); }

    // Builds a window without storing it, so the caller has to assign the result to frame before
    // using command(). The options are read during construction and must be set beforehand.
    std::unique_ptr<CMainFrame> makeFrame(bool trayAvailable = false)
    {
        FrameServices services = guitest::recordingServices(calls);
        services.trayAvailable = trayAvailable;
        services.saveQueue = [this] {
            ++calls.saves;
            // Notes at the moment of the save whether the tray icon is still there, since
            // afterwards the order could not be told. The test of frame covers a save while no
            // window is stored.
            calls.trayPresentAtSave = frame && frame->tray().hasIcon();
        };
        auto made = std::make_unique<CMainFrame>(guitest::placeholderPanes(), std::move(services));
        return made;
    }

    // The number of a command is the object name of its action. An unknown number gives a null
    // pointer.
    QAction *command(int id) const { return frame->findChild<QAction *>(QString::number(id)); }

    // Declared before the window so that it is destroyed after it, as the window's services write
    // into it.
    guitest::FrameCalls calls;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainFrameTest, CaptionAndPanesInTheirSplitters)
{
    frame = makeFrame();
    frame->show();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("霞舟 0.1 - Harbrook"));
    EXPECT_FALSE(frame->windowIcon().isNull());

    // The outer splitter holds the tree on the left and a second splitter on the right, with the
    // job list above the log. The casts double as a check of that nesting.
    auto *outer = qobject_cast<QSplitter *>(frame->centralWidget());
    ASSERT_TRUE(outer);
    ASSERT_EQ(outer->count(), 2);
    EXPECT_EQ(outer->orientation(), Qt::Horizontal);
    EXPECT_TRUE(qobject_cast<QTreeWidget *>(outer->widget(0)));
    auto *right = qobject_cast<QSplitter *>(outer->widget(1));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->orientation(), Qt::Vertical);
    ASSERT_EQ(right->count(), 2);
    EXPECT_EQ(outer->sizes().at(0), CMainFrame::kTreeWidth);
    EXPECT_EQ(right->sizes().at(0), CMainFrame::kJobListHeight);

    // The extra room of a larger window goes to the job list's right and to the log.
    frame->resize(frame->width() + 200, frame->height() + 150);
    // The splitters share out the new room when the resize is processed, so their sizes are read
    // after that.
    QApplication::processEvents();
    EXPECT_EQ(outer->sizes().at(0), CMainFrame::kTreeWidth);
    EXPECT_EQ(right->sizes().at(0), CMainFrame::kJobListHeight);
}

// Separators are listed as "-" so that their places are compared too. The second sheet of facts in
// each entry is the command number, which the other tests use to find the action.
TEST_F(MainFrameTest, MenusHoldTheirItemsInOrderWithTextsAndIds)
{
    frame = makeFrame();
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"檔案(&F)", {"57665 結束(&X)"}},
        {"檢視(&V)", {"59392 工具列(&T)", "59393 狀態列(&S)"}},
        {"設定(&O)", {"32775 拖放視窗(&D)", "32773 傳送完畢自動關機(&S)", "32774 選項(&O)"}},
        {"說明(&H)", {"57664 關於霞舟(&A)...", "-", "32777 寫信給作者(&M)", "32778 更新網站(&W)"}},
    };
    const QList<QAction *> menus = frame->menuBar()->actions();
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(menus[i]->text(), expected[i].first);
        QStringList items;
        for (QAction *item : menus[i]->menu()->actions())
            items << (item->isSeparator() ? QStringLiteral("-")
                                          : item->objectName() + ' ' + item->text());
        EXPECT_EQ(items, expected[i].second) << expected[i].first.toStdString();
    }
}

TEST_F(MainFrameTest, EveryCommandHasItsPromptAndTooltip)
{
    // The prompt is what the status bar shows while the pointer is on a command, and the tip is
    // the small text at the toolbar button. They differ for several commands, so a swap is
    // noticed.
    frame = makeFrame();
    const struct {
        int id;
        const char *prompt;
        const char *tip;
    } table[] = {
        {57665, "結束應用程式", "結束"},
        {59392, "隱藏或顯示工具列", "切換工具列"},
        {59393, "隱藏或顯示狀態列", "切換狀態列"},
        {32775, "拖放視窗開關", "拖放視窗開關"},
        {32773, "設定電腦自動關機", "設定自動關機"},
        {32774, "選項設定", "選項"},
        {57664, "顯示程式的資訊， 版本及版權", "關於"},
        {32777, "寫信給作者", "寫信給作者"},
        {32778, "連結到霞舟更新網站", "連結到霞舟更新網站"},
    };
    for (const auto &row : table) {
        QAction *action = command(row.id);
        ASSERT_TRUE(action) << row.id;
        EXPECT_EQ(action->statusTip(), QString::fromUtf8(row.prompt)) << row.id;
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(row.tip)) << row.id;
    }
}

TEST_F(MainFrameTest, ToolbarIsFixedWithItsButtonsInOrder)
{
    frame = makeFrame();
    QToolBar *toolBar = frame->commands().toolBar;
    ASSERT_TRUE(toolBar);
    EXPECT_FALSE(toolBar->isMovable());
    EXPECT_FALSE(toolBar->isFloatable());
    EXPECT_EQ(frame->toolBarArea(toolBar), Qt::TopToolBarArea);
    QStringList buttons;
    for (QAction *action : toolBar->actions())
        buttons << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    EXPECT_EQ(buttons, (QStringList{"32775", "32773", "-", "32774", "57664"}));
    // Separators have no icon, so they are let through. A real command without one would give an
    // empty button.
    for (QAction *action : toolBar->actions())
        EXPECT_TRUE(action->isSeparator() || !action->icon().isNull())
            << action->objectName().toStdString();
}

TEST_F(MainFrameTest, StatusBarSaysReadyWhenNoPromptIsShown)
{
    frame = makeFrame();
    frame->show();
    QStatusBar *bar = frame->statusBar();
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("就緒"));
    // The event that Qt sends when the pointer enters a command. The one with empty text below
    // stands for leaving it, and has to bring the ready text back instead of a blank bar.
    QStatusTipEvent prompt(command(32773)->statusTip());
    QApplication::sendEvent(frame.get(), &prompt);
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("設定電腦自動關機"));
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(frame.get(), &leave);
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("就緒"));
}

// Runs through the four combinations of the two bytes. With 1 and 0, for example, the drop window
// command must be checked in menu and toolbar while the shutdown command is not.
TEST_F(MainFrameTest, CheckMarksAndPressedButtonsFollowTheOptionBytes)
{
    for (std::uint8_t dropWindow : {0, 1}) {
        for (std::uint8_t autoShutdown : {0, 1}) {
            ProgramOptions.dropWindow = dropWindow;
            ProgramOptions.autoShutdown = autoShutdown;
            // A new window is needed for each combination, since the bytes are set here directly
            // and no command tells an existing window about them.
            frame = makeFrame();
            QToolBar *toolBar = frame->commands().toolBar;
            auto pressed = [toolBar](QAction *action) {
                auto *button = qobject_cast<QToolButton *>(toolBar->widgetForAction(action));
                // An action without a button on the toolbar counts as not pressed, so the check
                // does not follow a null pointer.
                return button && button->isChecked();
            };
            EXPECT_EQ(command(32775)->isChecked(), dropWindow == 1);
            EXPECT_EQ(command(32773)->isChecked(), autoShutdown == 1);
            EXPECT_EQ(pressed(command(32775)), dropWindow == 1);
            EXPECT_EQ(pressed(command(32773)), autoShutdown == 1);
        }
    }
}

// Triggered twice to show that the command flips the byte both ways and reports each change once.
TEST_F(MainFrameTest, AutoShutdownCommandFlipsTheOptionAndTellsTheProgram)
{
    frame = makeFrame();
    command(32773)->trigger();
    EXPECT_EQ(ProgramOptions.autoShutdown, 1);
    EXPECT_TRUE(command(32773)->isChecked());
    EXPECT_EQ(calls.optionsChanged, 1);
    command(32773)->trigger();
    EXPECT_EQ(ProgramOptions.autoShutdown, 0);
    EXPECT_FALSE(command(32773)->isChecked());
    EXPECT_EQ(calls.optionsChanged, 2);
}

TEST_F(MainFrameTest, DropWindowCommandDestroysAndRecreatesItAtItsStartingPlace)
{
    frame = makeFrame();
    frame->show();
    frame->setDropWindowShown(true);
    // A QPointer becomes null when its object is destroyed, which tells a destroyed window from
    // one that is merely hidden.
    QPointer<CDropWnd> first = frame->dropWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    // Moves the window 300 pixels to the left and 200 down. Without this the check of the position
    // below would also pass if the old place had been remembered.
    first->move(CDropWnd::startPosition() - QPoint(300, -200)); // as after a drag

    command(32775)->trigger();
    EXPECT_EQ(ProgramOptions.dropWindow, 0);
    EXPECT_FALSE(command(32775)->isChecked());
    EXPECT_FALSE(first) << "the window is destroyed";
    EXPECT_FALSE(frame->dropWindow());

    command(32775)->trigger();
    EXPECT_EQ(ProgramOptions.dropWindow, 1);
    EXPECT_TRUE(command(32775)->isChecked());
    ASSERT_TRUE(frame->dropWindow());
    EXPECT_TRUE(frame->dropWindow()->isVisible());
    EXPECT_EQ(frame->dropWindow()->pos(), CDropWnd::startPosition());
    // Two commands give two reports. The call of setDropWindowShown() at the start is not a change
    // by the user and adds none.
    EXPECT_EQ(calls.optionsChanged, 2);
}

TEST_F(MainFrameTest, ViewCommandsShowAndHideTheBars)
{
    frame = makeFrame();
    frame->show();
    QToolBar *toolBar = frame->commands().toolBar;
    // Both bars start visible, so the first trigger hides and the second shows. The check marks
    // must agree with that from the beginning.
    EXPECT_TRUE(command(59392)->isChecked());
    EXPECT_TRUE(command(59393)->isChecked());
    command(59392)->trigger();
    EXPECT_FALSE(toolBar->isVisible());
    command(59393)->trigger();
    EXPECT_FALSE(frame->statusBar()->isVisible());
    command(59392)->trigger();
    command(59393)->trigger();
    EXPECT_TRUE(toolBar->isVisible());
    EXPECT_TRUE(frame->statusBar()->isVisible());
}

// Receives the URLs the desktop would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Has to stay a slot with this name, because QDesktopServices calls it through the string
    // "open".
    void open(const QUrl &url) { opened << url; }
};

TEST_F(MainFrameTest, HelpCommandsOpenTheMailAddressAndTheWebPage)
{
    frame = makeFrame();
    UrlRecorder recorder;
    // Takes over both schemes, so that no mail program or browser is opened by the test.
    for (const char *scheme : {"mailto", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    command(32777)->trigger();
    command(32778)->trigger();
    // The handlers are global and point to a local object, so they are removed before the recorder
    // goes out of scope.
    for (const char *scheme : {"mailto", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    EXPECT_EQ(recorder.opened,
              (QList<QUrl>{QUrl("mailto:author@example.org"), QUrl("https://example.org/update")}));
}

// The two commands leave the window in different ways: the options go through a service, while the
// about box is asked for by a signal.
TEST_F(MainFrameTest, OptionsAndAboutGoToTheProgram)
{
    frame = makeFrame();
    QSignalSpy about(frame.get(), &CMainFrame::aboutRequested);
    command(32774)->trigger();
    command(57664)->trigger();
    EXPECT_EQ(calls.optionsDialogs, 1);
    EXPECT_EQ(about.count(), 1);
}

TEST_F(MainFrameTest, CloseWithNoJobSavesRemovesTheTrayIconAndEnds)
{
    // The three ways to end the program must give the same result, with one preparation, one save
    // and one finished signal.
    for (const char *way : {"close box", "exit command", "tray exit"}) {
        testsupport::resetRunState();
        // Counters and run state are cleared for each way, so that the expected value is 1 in
        // every round and not a running total.
        calls = {};
        frame = makeFrame(true);
        frame->show();
        QSignalSpy finished(frame.get(), &CMainFrame::closeFinished);
        const int powerOffsBefore = guitest::powerOffRecords();
        if (way == std::string("close box"))
            frame->close();
        else if (way == std::string("exit command"))
            command(57665)->trigger();
        else
            frame->tray().menu()->findChild<QAction *>(QStringLiteral("109"))->trigger();
        // Checked right after the request, without waiting for events: with no job running, these
        // ways complete the close before they return.
        EXPECT_EQ(calls.saves, 1) << way;
        EXPECT_TRUE(calls.trayPresentAtSave) << way << ": the icon goes after the save";
        EXPECT_FALSE(frame->tray().hasIcon()) << way;
        EXPECT_EQ(finished.count(), 1) << way;
        EXPECT_FALSE(frame->isVisible()) << way;
        EXPECT_EQ(guitest::powerOffRecords(), powerOffsBefore) << way;
        EXPECT_EQ(calls.closePreparations, 1) << way;
    }
}

TEST_F(MainFrameTest, CloseWithAutoShutdownRunsTheCountdownAfterTheSaveAndTheIcon)
{
    // If the dialog is left alone, the countdown ends and one power-off is recorded. If it is
    // rejected, none is, but the program closes all the same.
    for (bool confirm : {true, false}) {
        testsupport::resetRunState();
        calls = {};
        ProgramOptions.autoShutdown = 1;
        frame = makeFrame(true);
        frame->show();
        const int before = guitest::powerOffRecords();
        // The starting values are the wrong answers, so the checks fail if the dialog does not
        // appear at all.
        int savesWhenShown = -1;
        bool iconWhenShown = true;
        const auto answer = guitest::onNextModal([&](QDialog &dialog) {
            savesWhenShown = calls.saves;
            iconWhenShown = frame->tray().hasIcon();
            if (!confirm)
                dialog.reject();
        });
        frame->close();
        EXPECT_EQ(savesWhenShown, 1);
        EXPECT_FALSE(iconWhenShown);
        EXPECT_EQ(guitest::powerOffRecords() - before, confirm ? 1 : 0);
        EXPECT_FALSE(frame->isVisible());
    }
}

// A termination signal or the end of the session closes the program but never switches the
// computer off, also when the close completes only after a running job has stopped.
TEST_F(MainFrameTest, ASystemCloseSavesAndEndsWithoutTheCountdown)
{
    ProgramOptions.autoShutdown = 1;
    frame = makeFrame(true);
    frame->show();
    QSignalSpy finished(frame.get(), &CMainFrame::closeFinished);
    const int before = guitest::powerOffRecords();
    bool countdownShown = false;
    // The countdown is not expected. Should it open, it is noted and rejected, so the test fails
    // without recording a power-off or waiting for the dialog.
    const auto answer = guitest::onNextModal([&](QDialog &dialog) {
        countdownShown = true;
        dialog.reject();
    });
    calls.jobStillRunning = true;
    frame->requestSystemClose();
    // The first attempt has been made and stopped at the running job, so the window is still open.
    ASSERT_TRUE(guitest::waitFor([&] { return calls.closePreparations == 1; }));
    EXPECT_TRUE(frame->isVisible());

    calls.jobStillRunning = false;
    // This is an ordinary request, yet it completes the close that the system began. The window
    // must remember where the close came from, or the set shutdown option would start the
    // countdown now.
    frame->requestClose(); // the job list's end handler
    ASSERT_TRUE(guitest::waitFor([&] { return finished.count() == 1; }));
    // Gives a countdown that was merely queued the chance to show itself before the checks.
    QApplication::processEvents();
    EXPECT_EQ(calls.saves, 1);
    EXPECT_FALSE(countdownShown);
    EXPECT_EQ(guitest::powerOffRecords(), before);
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(MainFrameTest, CloseWhileAJobRunsStaysOpenUntilAskedAgainAfterTheStop)
{
    frame = makeFrame();
    frame->show();
    // While this is set the preparation reports a job that has not stopped, and the close has to
    // break off before the save.
    calls.jobStillRunning = true;
    QSignalSpy finished(frame.get(), &CMainFrame::closeFinished);

    frame->close();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(calls.saves, 0);
    // A second click on the close box during the stop does not end the program early.
    frame->close();
    EXPECT_TRUE(frame->isVisible());
    // Each attempt asks again whether the job has stopped, so two clicks give two preparations and
    // still no save.
    EXPECT_EQ(calls.closePreparations, 2);
    EXPECT_EQ(calls.saves, 0);

    // The job list's end handler asks again once the runner has stopped.
    calls.jobStillRunning = false;
    // Unlike close(), this request returns before anything happens, so that the handler of the
    // ended job can finish first.
    frame->requestClose();
    EXPECT_TRUE(frame->isVisible()) << "the request runs from the event loop";
    ASSERT_TRUE(guitest::waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(calls.saves, 1);
    EXPECT_FALSE(frame->isVisible());
}

// The countdown dialog runs its own event loop, so requests can arrive in the middle of a close.
// Without protection they would save and finish a second time.
TEST_F(MainFrameTest, RequestsDuringTheCountdownDoNotRunTheCloseAgain)
{
    ProgramOptions.autoShutdown = 1;
    frame = makeFrame(true);
    frame->show();
    QSignalSpy finished(frame.get(), &CMainFrame::closeFinished);
    const auto answer = guitest::onNextModal([&](QDialog &dialog) {
        // Covers both kinds of request: this one is queued and is delivered by processEvents()
        // below, while close() acts at once.
        frame->requestClose();
        frame->close();
        QApplication::processEvents();
        dialog.reject();
    });
    frame->close();
    // Runs any request still waiting after the dialog, which must not start another close either.
    QApplication::processEvents();
    EXPECT_EQ(calls.saves, 1);
    EXPECT_EQ(calls.closePreparations, 1);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(frame->isVisible());
}

// Items can be dropped on the small drop window or on the main window itself. Both ways are tried
// from the hidden state, and the main window must be visible before the items are passed on.
TEST_F(MainFrameTest, ADropShowsTheMainWindowFirstThenHandsOverTheItems)
{
    frame = makeFrame(true);
    std::vector<bool> shownAtHandOver;
    // The hand-over sees the window already shown (the settings dialog opens over it).
    FrameServices services = guitest::recordingServices(calls);
    services.trayAvailable = true;
    services.addDroppedJob = [&](const QMimeData &data) {
        // Looks at the window and at the tray's own idea of it at the moment of the call, because
        // the two have to agree.
        shownAtHandOver.push_back(frame->isVisible() && frame->tray().mainVisible());
        calls.drops.push_back(data.text());
    };
    frame = std::make_unique<CMainFrame>(guitest::placeholderPanes(), std::move(services));
    frame->show();
    frame->setDropWindowShown(true);

    // Shared ownership keeps the data alive beyond the signal, as it is handled only after the
    // drop event is over.
    auto dropped = std::make_shared<QMimeData>();
    dropped->setText(QStringLiteral("\\\\PC1\\share\\docs"));
    frame->tray().OnTrayHide();
    ASSERT_FALSE(frame->isVisible());
    emit frame->dropWindow()->itemsDropped(dropped);
    EXPECT_TRUE(calls.drops.empty()) << "handled after the drop event";
    ASSERT_TRUE(guitest::waitFor([&] { return calls.drops.size() == 1; }));

    // Hides the window again, since the first drop has brought it back and the second way would
    // otherwise have nothing to show.
    frame->tray().OnTrayHide();
    // A drop target has to accept the entering drag first, otherwise no drop would reach it in
    // real use.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, dropped.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(frame.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(guitest::waitFor([&] { return calls.drops.size() == 2; }));
    EXPECT_EQ(calls.drops, (std::vector<QString>{dropped->text(), dropped->text()}));
    EXPECT_EQ(shownAtHandOver, (std::vector<bool>{true, true}));
}

} // namespace

#include "main_frame_test.moc"
