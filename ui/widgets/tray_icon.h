#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <optional>

class QMenu;
class QTimer;
class QWidget;

// The program's place in the notification area: the icon with the tip "霞舟", a double
// click that hides or shows the main window, and the menu 顯示主視窗 / 隱藏主視窗 /
// 關閉本程式. It also carries the show and hide actions of the main window, which the
// drop window and the drop handler use too. Where the desktop has no notification area
// (yet) the icon waits for one and appears when a panel starts later; meanwhile the menu
// and the actions still work (the drop window opens the menu), and the main frame
// minimises normally, so the window can never be lost.
class CTrayIcon final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CTrayIcon)

public:
    // trayAvailable: unset asks the desktop each time; tests fix it to take either branch
    // (false: no icon at all).
    CTrayIcon(QWidget *mainWindow, std::optional<bool> trayAvailable);
    ~CTrayIcon() override;

    static bool systemTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

    // The icon is in a notification area now, so hiding the window leaves a way back.
    bool hasIcon() const;
    QSystemTrayIcon *icon() const { return m_icon; }
    QMenu *menu() const { return m_menu; }
    bool mainVisible() const { return m_bMainVisible; }

    // The window shown again by the hide action, so that it stays on screen while its owner
    // is hidden; null when there is none.
    void setDropWindowLookup(std::function<QWidget *()> lookup);

    // Restores the main window, brings it to the front and marks it shown.
    void OnTrayShow();
    // Minimises and hides the main window, shows the drop window, marks it hidden.
    void OnTrayHide();
    // The double click: hide when shown, show when hidden.
    void toggleMainWindow();
    // The menu with its bottom-left corner at the given screen point.
    void popupMenuAt(const QPoint &globalPos);
    // The close path takes the icon away once the queue is saved.
    void removeIcon();

signals:
    // 關閉本程式: the main frame runs its close path.
    void exitRequested();

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    // While the window is hidden: shows it again when neither the icon (its notification
    // area went away) nor the drop window is left to bring it back.
    void keepAWayBack();

    QPointer<QWidget> m_mainWindow;
    // Where the main window's client area was when it went to the tray: the frame around it
    // is the window manager's and unknown while the window is unmapped.
    std::optional<QPoint> m_hiddenPlace;
    std::optional<bool> m_trayAvailable;
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    std::function<QWidget *()> m_dropWindow;
    QTimer *m_wayBackCheck = nullptr;
    bool m_bMainVisible = true;
};
