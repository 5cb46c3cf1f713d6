/*
 * Shows a countdown that ends in a power-off unless the user cancels. Showing the dialog starts
 * the timer, each timeout displays the current number and lowers it, and the timeout that displays
 * 0 accepts the dialog. RunShutdownCountdown runs the command only after acceptance, whether by
 * that last tick or by the OK button.
 */
#include "ui/dialogs/shutdown_dlg.h"

#include "platform/power_off.h"
#include "res/object_name.h"
#include "ui/models/texts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CShutdownDlg::CShutdownDlg(QWidget *parent, std::chrono::milliseconds tick)
    : QDialog(parent)
    , m_text(new QLabel(texts::shutdownFirstText(), this))
    , m_timer(new QTimer(this))
{
    setObjectName(res::objectName(res::IDD_SHUTDOWN));
    setWindowTitle(texts::shutdownCaption());
    // A caption with the close box only, as a modal frame has; a fixed size leaves the
    // window manager nothing to maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    m_text->setObjectName(res::objectName(res::IDC_SHUTDOWN_TEXT));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setMinimumSize(180, 40);

    auto *ok = new QPushButton(texts::shutdownOk(), this);
    ok->setObjectName(res::objectName(res::IDOK));
    ok->setDefault(true);
    auto *cancel = new QPushButton(texts::shutdownCancel(), this);
    cancel->setObjectName(res::objectName(res::IDCANCEL));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ok->setFocus();

    m_timer->setInterval(tick);
    connect(m_timer, &QTimer::timeout, this, &CShutdownDlg::OnTimer);
}

void CShutdownDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A later show, such as the return from minimised, must not restart a running interval, and -1
    // keeps a finished countdown from starting again.
    if (!m_timer->isActive() && m_nCount >= 0)
        m_timer->start();
}

void CShutdownDlg::OnTimer()
{
    // The first tick shows 15 and the sixteenth shows 0, so at the default interval the dialog
    // accepts itself after about 16 seconds.
    const QString text = texts::shutdownCountText(m_nCount);
    QApplication::beep();
    // Window managers offer to minimise any window; a minimised countdown comes back.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    m_text->setText(text);
    if (m_nCount == 0) {
        m_nCount = -1;
        m_timer->stop();
        accept();
        return;
    }
    --m_nCount;
}

bool RunShutdownCountdown(const std::string &powerOffCommand, std::chrono::milliseconds tick)
{
    CShutdownDlg dialog(nullptr, tick);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const platform::CommandResult result = platform::RunPowerOff(powerOffCommand);
    // A failing command is only logged; the return value stays true, since false stands for a
    // cancelled countdown.
    if (!result.succeeded())
        qWarning("harbrook: the power-off command did not run: %s", result.error.c_str());
    return true;
}
