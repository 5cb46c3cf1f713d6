#pragma once

#include "ui/widgets/drop_wnd.h"
#include "ui/widgets/frame_commands.h"

#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class COpenQuestionsCanceller;
class CTrayIcon;
class QMimeData;
class QSplitter;

// The three panes, made by the application (the frame builds no model).
struct FramePanes {
    QWidget *settingsTree = nullptr; // left
    QWidget *jobList = nullptr;      // right, above
    QWidget *log = nullptr;          // right, below
};

// What the frame needs from the rest of the program.
struct FrameServices {
    QString mailAddress;
    QString siteAddress;
    std::string powerOffCommand;
    std::chrono::milliseconds shutdownTick{1000};
    std::optional<bool> trayAvailable; // unset: ask the desktop each time

    // The close path's first half (CJobSchedule::PrepareClose): asks a running job to
    // quit; true when no job runs any more, so the close may save and end.
    std::function<bool()> prepareClose;

    // Writes the queue file; the close path's save.
    std::function<void()> saveQueue;
    // An option byte was flipped by a command: rebuild the tree, checkpoint the queue.
    std::function<void()> optionsChanged;
    // 選項(&O): the default download settings dialog.
    std::function<void()> runOptionsDialog;
    // A drop on the main window or the drop window, after the main window was shown.
    std::function<void(const QMimeData &)> addDroppedJob;
};

// The program's one top-level window: the settings tree on the left, the job list above
// and the log below on the right; the menus, the toolbar and the status bar; the tray icon
// and the drop window; and the close path, which stops a running job, saves the queue,
// takes the tray icon away and, when automatic shutdown is on, runs the countdown.
class CMainFrame final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CMainFrame)

public:
    static constexpr int kTreeWidth = 165;
    static constexpr int kJobListHeight = 130;

    CMainFrame(FramePanes panes, FrameServices services);
    ~CMainFrame() override;

    const FrameCommands &commands() const { return m_commands; }
    CTrayIcon &tray() const { return *m_tray; }
    CDropWnd *dropWindow() const { return m_wndDrop; }

    // Makes the drop window exist (at its starting place) or not.
    void setDropWindowShown(bool shown);
    // Check marks and pressed buttons of 32773 and 32775 from the option bytes.
    void refreshCommandStates();

    // The close path, as the close box, 結束(&X) and 關閉本程式 run it.
    void OnClose();
    // A close request from outside the event at hand (the job list's end handler, a
    // termination signal): runs the close path from the event loop.
    void requestClose();
    // A close the system asks for (a termination signal, the end of the desktop session):
    // the same path, but it never ends in a power-off, not even when a job's stop makes it
    // finish later, and every open question (the countdown included) is answered as its
    // Cancel would answer it. now: run it at once instead of from the event loop.
    void requestSystemClose(bool now = false);

signals:
    // 關於霞舟(&A)...: the application shows the About box.
    void aboutRequested();
    // The close path has ended: the queue is saved and the window closed.
    void closeFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildPanes(const FramePanes &panes);
    void connectCommands();
    void OnDropWindow();
    void OnAutoShutdown();
    void OnDropFiles(std::shared_ptr<const QMimeData> data);
    void finishClose();

    FrameServices m_services;
    FrameCommands m_commands;
    CTrayIcon *m_tray = nullptr;
    QPointer<CDropWnd> m_wndDrop;
    QSplitter *m_wndSplitter = nullptr;
    QSplitter *m_wndRightSplitter = nullptr;
    bool m_splitterSized = false;
    bool m_inClosePath = false;
    bool m_inCloseEvent = false;
    bool m_closeCompleted = false;
    bool m_systemClose = false;
    COpenQuestionsCanceller *m_questionsCanceller = nullptr;
};
