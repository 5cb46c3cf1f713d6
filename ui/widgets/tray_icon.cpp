#include "ui/widgets/tray_icon.h"

#include "res/icons.h"
#include "res/object_name.h"
#include "res/resource_ids.h"
#include "ui/models/texts.h"

#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// How often a hidden main window makes sure that something on screen can bring it back.
constexpr std::chrono::milliseconds kWayBackCheck{1000};

} // namespace

CTrayIcon::CTrayIcon(QWidget *mainWindow, std::optional<bool> trayAvailable)
    : QObject(mainWindow)
    , m_mainWindow(mainWindow)
    , m_trayAvailable(trayAvailable)
    , m_menu(new QMenu(mainWindow))
{
    const struct {
        int id;
        QString text;
        void (CTrayIcon::*action)();
    } items[] = {
        {res::ID_TRAY_SHOW, texts::trayShow(), &CTrayIcon::OnTrayShow},
        {res::ID_TRAY_HIDE, texts::trayHide(), &CTrayIcon::OnTrayHide},
        {res::ID_TRAY_EXIT, texts::trayExit(), nullptr},
    };
    for (const auto &item : items) {
        QAction *action = m_menu->addAction(item.text);
        action->setObjectName(res::objectName(item.id));
        if (item.action)
            connect(action, &QAction::triggered, this, item.action);
        else
            connect(action, &QAction::triggered, this, &CTrayIcon::exitRequested);
    }

    m_wayBackCheck = new QTimer(this);
    m_wayBackCheck->setInterval(kWayBackCheck);
    connect(m_wayBackCheck, &QTimer::timeout, this, &CTrayIcon::keepAWayBack);

    if (trayAvailable == false)
        return;
    // Shown even without a notification area: Qt puts it into one that appears later.
    m_icon = new QSystemTrayIcon(res::icon(res::IDR_MAINFRAME), this);
    m_icon->setToolTip(texts::trayTip());
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, &CTrayIcon::onActivated);
    m_icon->show();
}

CTrayIcon::~CTrayIcon() = default;

bool CTrayIcon::hasIcon() const
{
    return m_icon && m_trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void CTrayIcon::setDropWindowLookup(std::function<QWidget *()> lookup)
{
    m_dropWindow = std::move(lookup);
}

void CTrayIcon::OnTrayShow()
{
    if (m_mainWindow) {
        // Like a restore: a window coming back from the notification area or the taskbar
        // keeps the size it had, one already on screen returns from maximised to normal.
        const Qt::WindowStates state = m_mainWindow->windowState();
        const bool comingBack =
            !m_bMainVisible || !m_mainWindow->isVisible() || (state & Qt::WindowMinimized);
        if (comingBack) {
            m_mainWindow->setWindowState(state & ~Qt::WindowMinimized);
            // Mapped again without a position of its own, the window would be placed anew
            // by the window manager; the client area's place needs no frame to be known.
            // Qt sends no move to where it believes the window is, but a window manager may
            // have parked the unmapped window elsewhere (after an iconify): the detour makes
            // the place reach the display.
            if (QWindow *handle = m_mainWindow->windowHandle(); handle && m_hiddenPlace) {
                handle->setPosition(*m_hiddenPlace + QPoint(1, 0));
                handle->setPosition(*m_hiddenPlace);
            }
        } else {
            m_mainWindow->setWindowState(state & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        }
        m_mainWindow->show();
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
    m_wayBackCheck->stop();
    m_bMainVisible = true;
}

void CTrayIcon::OnTrayHide()
{
    // Hidden without an iconify request first: the window manager's late answer to one
    // would otherwise arrive as a minimise after the window was shown again.
    if (m_mainWindow) {
        if (m_mainWindow->isVisible())
            m_hiddenPlace = m_mainWindow->geometry().topLeft();
        m_mainWindow->hide();
    }
    if (QWidget *drop = m_dropWindow ? m_dropWindow() : nullptr) {
        drop->showNormal();
        drop->raise();
    }
    m_bMainVisible = false;
    m_wayBackCheck->start();
}

void CTrayIcon::keepAWayBack()
{
    const QWidget *drop = m_dropWindow ? m_dropWindow() : nullptr;
    if (!m_bMainVisible && !hasIcon() && !(drop && drop->isVisible()))
        OnTrayShow();
}

void CTrayIcon::toggleMainWindow()
{
    if (m_bMainVisible)
        OnTrayHide();
    else
        OnTrayShow();
}

void CTrayIcon::popupMenuAt(const QPoint &globalPos)
{
    m_menu->popup(globalPos - QPoint(0, m_menu->sizeHint().height()));
}

void CTrayIcon::removeIcon()
{
    m_wayBackCheck->stop();
    delete m_icon;
    m_icon = nullptr;
}

void CTrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    // The context menu is the icon's own (right click); a single click does nothing.
    if (reason == QSystemTrayIcon::DoubleClick)
        toggleMainWindow();
}
