/*
 * Creates the main window's actions once and places the same objects in the menus and the toolbar,
 * so a check mark or enabled state changes in both places together. BuildFrameCommands makes the
 * actions first, then the menus, toolbar and status bar, and finally links the two view commands
 * to the bars they show or hide. The other commands get no handler here; the caller receives their
 * pointers in the returned FrameCommands. Actions and toolbar have the frame as parent and are
 * destroyed with it.
 */
#include "ui/widgets/frame_commands.h"

#include "res/icons.h"
#include "res/object_name.h"
#include "res/resource_ids.h"
#include "ui/models/texts.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

namespace {

// Filled by position in BuildFrameCommands, so the field order matters: exchanging prompt and tip
// would still compile and only swap the status bar text with the tooltip.
struct CommandText {
    int id;
    QString text;
    QString prompt;
    QString tip;
    bool checkable;
};

QAction *makeCommand(QMainWindow &frame, const CommandText &command)
{
    auto *action = new QAction(command.text, &frame);
    action->setObjectName(res::objectName(command.id));
    action->setStatusTip(command.prompt);
    action->setToolTip(command.tip);
    action->setCheckable(command.checkable);
    const QIcon icon = res::toolbarIcon(command.id);
    // A command without a toolbar picture keeps a null icon and is shown by its text.
    if (!icon.isNull()) {
        action->setIcon(icon);
        // The pictures belong to the toolbar; the menus show texts only.
        action->setIconVisibleInMenu(false);
    }
    return action;
}

void buildStatusBar(QMainWindow &frame)
{
    QStatusBar *bar = frame.statusBar();
    // The message pane shows a command's prompt while it is highlighted, else "就緒".
    QObject::connect(bar, &QStatusBar::messageChanged, bar, [bar](const QString &message) {
        // showMessage emits messageChanged again, this time with a text that is not empty, so the
        // nested call ends here instead of repeating.
        if (message.isEmpty())
            bar->showMessage(texts::frameReady());
    });
    bar->showMessage(texts::frameReady());
}

QToolBar *buildToolBar(QMainWindow &frame, const FrameCommands &c)
{
    auto *toolBar = new QToolBar(texts::frameToolbarTitle(), &frame);
    toolBar->setObjectName(res::objectName(res::IDR_MAINFRAME_TOOLBAR));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setIconSize(QSize(20, 20));
    // Keeps a right click from reaching QMainWindow's own menu for hiding toolbars, so the toolbar
    // is switched through its command.
    toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolBar->addAction(c.dropWindow);
    toolBar->addAction(c.autoShutdown);
    toolBar->addSeparator();
    toolBar->addAction(c.options);
    toolBar->addAction(c.about);
    frame.addToolBar(Qt::TopToolBarArea, toolBar);
    return toolBar;
}

void buildMenus(QMainWindow &frame, const FrameCommands &c)
{
    QMenuBar *bar = frame.menuBar();
    QMenu *file = bar->addMenu(texts::frameMenuFile());
    file->addAction(c.exit);
    QMenu *view = bar->addMenu(texts::frameMenuView());
    view->addAction(c.viewToolbar);
    view->addAction(c.viewStatusBar);
    QMenu *settings = bar->addMenu(texts::frameMenuSettings());
    settings->addAction(c.dropWindow);
    settings->addAction(c.autoShutdown);
    settings->addAction(c.options);
    QMenu *help = bar->addMenu(texts::frameMenuHelp());
    help->addAction(c.about);
    help->addSeparator();
    help->addAction(c.mailAuthor);
    help->addAction(c.updateSite);
}

void wireViewCommands(QMainWindow &frame, const FrameCommands &c)
{
    QStatusBar *statusBar = frame.statusBar();
    // The check marks are set before the connections exist, so this start state calls no
    // setVisible. From then on the bars follow toggled, whether the user or code changes the
    // action.
    c.viewToolbar->setChecked(true);
    c.viewStatusBar->setChecked(true);
    QObject::connect(c.viewToolbar, &QAction::toggled, c.toolBar, &QWidget::setVisible);
    QObject::connect(c.viewStatusBar, &QAction::toggled, statusBar, &QWidget::setVisible);
}

} // namespace

FrameCommands BuildFrameCommands(QMainWindow &frame)
{
    using namespace res;
    FrameCommands c;
    c.exit = makeCommand(
        frame, {ID_APP_EXIT, texts::cmdExit(), texts::cmdExitPrompt(), texts::cmdExitTip(), false});
    c.viewToolbar = makeCommand(frame, {ID_VIEW_TOOLBAR, texts::cmdToolbar(),
                                        texts::cmdToolbarPrompt(), texts::cmdToolbarTip(), true});
    c.viewStatusBar =
        makeCommand(frame, {ID_VIEW_STATUS_BAR, texts::cmdStatusBar(), texts::cmdStatusBarPrompt(),
                            texts::cmdStatusBarTip(), true});
    c.dropWindow =
        makeCommand(frame, {ID_DROP_WINDOW, texts::cmdDropWindow(), texts::cmdDropWindowPrompt(),
                            texts::cmdDropWindowTip(), true});
    c.autoShutdown =
        makeCommand(frame, {ID_AUTO_SHUTDOWN, texts::cmdAutoShutdown(),
                            texts::cmdAutoShutdownPrompt(), texts::cmdAutoShutdownTip(), true});
    c.options = makeCommand(frame, {ID_OPTIONS, texts::cmdOptions(), texts::cmdOptionsPrompt(),
                                    texts::cmdOptionsTip(), false});
    c.about = makeCommand(frame, {ID_APP_ABOUT, texts::cmdAbout(), texts::cmdAboutPrompt(),
                                  texts::cmdAboutTip(), false});
    c.mailAuthor =
        makeCommand(frame, {ID_MAIL_AUTHOR, texts::cmdMailAuthor(), texts::cmdMailAuthorPrompt(),
                            texts::cmdMailAuthorTip(), false});
    c.updateSite =
        makeCommand(frame, {ID_UPDATE_SITE, texts::cmdUpdateSite(), texts::cmdUpdateSitePrompt(),
                            texts::cmdUpdateSiteTip(), false});

    buildMenus(frame, c);
    // The toolbar has to be stored before wireViewCommands runs, because that connects the toolbar
    // command to c.toolBar.
    c.toolBar = buildToolBar(frame, c);
    buildStatusBar(frame);
    wireViewCommands(frame, c);
    return c;
}
