#include "ui/widgets/main_frame.h"

#include "core/program_options.h"
#include "res/icons.h"
#include "res/object_name.h"
#include "res/resource_ids.h"
#include "ui/models/texts.h"
#include "ui/widgets/drop_data.h"
#include "ui/widgets/drop_wnd.h"
#include "ui/widgets/favorite_tree.h"
#include "ui/widgets/tray_icon.h"

#include <QAction>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QUrl>

CMainFrame::CMainFrame(FramePanes panes, FrameServices services)
    : m_services(std::move(services))
{
    setObjectName(res::objectName(res::IDR_MAINFRAME));
    setWindowTitle(texts::frameCaption());
    setWindowIcon(res::icon(res::IDR_MAINFRAME));
    setAcceptDrops(true);
    // Wide enough at the first start for the settings tree and every job list column.
    resize(960, 600);

    m_commands = BuildFrameCommands(*this);
    buildPanes(panes);
    m_tray = new CTrayIcon(this, m_services.trayAvailable);
    m_tray->setDropWindowLookup([this]() -> QWidget * { return m_wndDrop.data(); });
    connect(m_tray, &CTrayIcon::exitRequested, this, &CMainFrame::OnClose);
    connectCommands();
    refreshCommandStates();
}

// The drop window is a window of its own (see setDropWindowShown), so it goes here.
CMainFrame::~CMainFrame()
{
    delete m_wndDrop.data();
}

void CMainFrame::buildPanes(const FramePanes &panes)
{
    m_wndSplitter = new QSplitter(Qt::Horizontal, this);
    m_wndRightSplitter = new QSplitter(Qt::Vertical, m_wndSplitter);
    for (QWidget *pane : {panes.settingsTree, panes.jobList, panes.log}) {
        Q_ASSERT(pane);
        pane->setParent(pane == panes.settingsTree ? m_wndSplitter : m_wndRightSplitter);
    }
    m_wndSplitter->addWidget(panes.settingsTree);
    m_wndSplitter->addWidget(m_wndRightSplitter);
    m_wndRightSplitter->addWidget(panes.jobList);
    m_wndRightSplitter->addWidget(panes.log);
    // Resizing the window gives the room to the job list's right and to the log.
    m_wndSplitter->setStretchFactor(0, 0);
    m_wndSplitter->setStretchFactor(1, 1);
    m_wndRightSplitter->setStretchFactor(0, 0);
    m_wndRightSplitter->setStretchFactor(1, 1);
    m_wndSplitter->setChildrenCollapsible(false);
    m_wndRightSplitter->setChildrenCollapsible(false);
    setCentralWidget(m_wndSplitter);
    panes.settingsTree->setFocus();
}

void CMainFrame::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_splitterSized)
        return;
    // The panes' first sizes, once the splitters know their own. The settings tree gets the
    // width its longest label needs at the font in use, at least the classic 165 pixels.
    m_splitterSized = true;
    int treeWidth = kTreeWidth;
    if (auto *tree = qobject_cast<CFavoriteTree *>(m_wndSplitter->widget(0)))
        treeWidth = std::max(treeWidth, tree->sizeHint().width());
    // The job list keeps the room it had beside a 165 pixel tree, as far as the screen allows.
    if (treeWidth > kTreeWidth) {
        const int room = screen() ? screen()->availableGeometry().width() : width();
        resize(std::min(width() + treeWidth - kTreeWidth, room), height());
    }
    m_wndSplitter->setSizes({treeWidth, qMax(1, m_wndSplitter->width() - treeWidth)});
    m_wndRightSplitter->setSizes(
        {kJobListHeight, qMax(1, m_wndRightSplitter->height() - kJobListHeight)});
}

void CMainFrame::connectCommands()
{
    const FrameCommands &c = m_commands;
    connect(c.exit, &QAction::triggered, this, &QWidget::close);
    connect(c.dropWindow, &QAction::triggered, this, &CMainFrame::OnDropWindow);
    connect(c.autoShutdown, &QAction::triggered, this, &CMainFrame::OnAutoShutdown);
    connect(c.options, &QAction::triggered, this, [this] {
        if (m_services.runOptionsDialog)
            m_services.runOptionsDialog();
    });
    connect(c.about, &QAction::triggered, this, &CMainFrame::aboutRequested);
    connect(c.mailAuthor, &QAction::triggered, this, [this] {
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + m_services.mailAddress));
    });
    connect(c.updateSite, &QAction::triggered, this,
            [this] { QDesktopServices::openUrl(QUrl(m_services.siteAddress)); });
}

void CMainFrame::refreshCommandStates()
{
    m_commands.dropWindow->setChecked(ProgramOptions.dropWindow != 0);
    m_commands.autoShutdown->setChecked(ProgramOptions.autoShutdown != 0);
}

void CMainFrame::OnDropWindow()
{
    ProgramOptions.dropWindow = ProgramOptions.dropWindow ? 0 : 1;
    refreshCommandStates();
    if (m_services.optionsChanged)
        m_services.optionsChanged();
    setDropWindowShown(ProgramOptions.dropWindow != 0);
}

void CMainFrame::OnAutoShutdown()
{
    ProgramOptions.autoShutdown = ProgramOptions.autoShutdown ? 0 : 1;
    refreshCommandStates();
    if (m_services.optionsChanged)
        m_services.optionsChanged();
}

void CMainFrame::setDropWindowShown(bool shown)
{
    if (!shown) {
        delete m_wndDrop.data();
        return;
    }
    if (m_wndDrop)
        return;
    // Without a parent: a window manager minimises the windows that belong to the main
    // window together with it, and the drop window must stay on screen.
    m_wndDrop = new CDropWnd;
    connect(m_wndDrop, &CDropWnd::toggleRequested, m_tray, &CTrayIcon::toggleMainWindow);
    connect(m_wndDrop, &CDropWnd::contextMenuRequested, m_tray,
            [this] { m_tray->popupMenuAt(QCursor::pos()); });
    connect(m_wndDrop, &CDropWnd::itemsDropped, this, &CMainFrame::OnDropFiles);
    m_wndDrop->show();
}

void CMainFrame::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    // Minimising hides to the notification area; without one the window just minimises and
    // keeps its taskbar entry. The drop window stays on screen either way.
    QTimer::singleShot(0, this, [this] {
        if (!isMinimized() || !m_tray->mainVisible())
            return;
        if (m_tray->hasIcon())
            m_tray->OnTrayHide();
        else if (m_wndDrop)
            m_wndDrop->show();
    });
}

void CMainFrame::dragEnterEvent(QDragEnterEvent *event)
{
    drop_data::acceptAsCopy(event);
}

void CMainFrame::dragMoveEvent(QDragMoveEvent *event)
{
    drop_data::acceptAsCopy(event);
}

void CMainFrame::dropEvent(QDropEvent *event)
{
    if (!drop_data::acceptAsCopy(event))
        return;
    OnDropFiles(drop_data::copy(event->mimeData()));
}

void CMainFrame::OnDropFiles(std::shared_ptr<const QMimeData> data)
{
    // Handled once the drag is over: the settings dialog must not keep the source waiting.
    QTimer::singleShot(0, this, [this, data] {
        m_tray->OnTrayShow();
        if (m_services.addDroppedJob)
            m_services.addDroppedJob(*data);
    });
}
