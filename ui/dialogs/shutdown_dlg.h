#pragma once

#include <QDialog>

#include <chrono>
#include <string>

class QLabel;
class QTimer;

// The warning shown by the close path when automatic shutdown is on: it counts down from
// 15 with a beep per tick and ends with IDOK at the tick that shows 0. 確定 (or Enter)
// ends it with IDOK at once; 取消, Esc and the close box end it with IDCANCEL. It has no
// minimise or maximise box, and every tick brings it back to the front (also from
// minimised): a power-off must never come from a countdown nobody can see.
class CShutdownDlg final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CShutdownDlg)

public:
    static constexpr std::chrono::milliseconds kTick{1000};
    static constexpr int kFirstCount = 15;

    // tick: the interval between counts; tests shorten it.
    explicit CShutdownDlg(QWidget *parent = nullptr, std::chrono::milliseconds tick = kTick);

    // The number the next tick shows; -1 once the countdown has ended.
    int count() const { return m_nCount; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OnTimer();

    int m_nCount = kFirstCount;
    QLabel *m_text;
    QTimer *m_timer;
};

// The close path's end: runs the countdown and, when it ends with IDOK, the power-off
// command (configured; HARBROOK_POWEROFF_COMMAND overrides it). True when the command was
// run. A command that cannot be started or fails is written to standard error: the window
// is gone by then, and the program ends either way.
bool RunShutdownCountdown(const std::string &powerOffCommand,
                          std::chrono::milliseconds tick = CShutdownDlg::kTick);
