#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

// The program's place in the notification area: the icon with the tip "霞舟", a double
// click that hides or shows the main window, and the menu 顯示主視窗 / 隱藏主視窗 /
// 關閉本程式. It also carries the show and hide actions of the main window, which the
// drop window and the drop handler use too. Where the desktop has no notification area
// there is no icon; the menu and the actions still work (the drop window opens the menu),
// and the main frame then minimises normally, so the window can never be lost.
class CTrayIcon final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CTrayIcon)

public:
    // trayAvailable: whether to put up the icon; tests pass it to take either branch.
    CTrayIcon(QWidget *mainWindow, bool trayAvailable);
    ~CTrayIcon() override;

    static bool systemTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

    bool hasIcon() const { return m_icon != nullptr; }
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

    QPointer<QWidget> m_mainWindow;
    std::optional<QPoint> m_hiddenPlace; // where the main window was when it went to the tray
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    std::function<QWidget *()> m_dropWindow;
    bool m_bMainVisible = true;
};
