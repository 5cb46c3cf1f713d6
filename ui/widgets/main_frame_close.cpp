// The main frame's close path.
#include "ui/widgets/main_frame.h"

#include "core/program_options.h"
#include "ui/dialogs/open_questions.h"
#include "ui/dialogs/shutdown_dlg.h"
#include "ui/widgets/drop_wnd.h"
#include "ui/widgets/tray_icon.h"

#include <QCloseEvent>
#include <QScopedValueRollback>
#include <QTimer>

void CMainFrame::closeEvent(QCloseEvent *event)
{
    if (!m_closeCompleted) {
        QScopedValueRollback inCloseEvent(m_inCloseEvent, true);
        OnClose();
    }
    event->setAccepted(m_closeCompleted);
}

void CMainFrame::requestClose()
{
    QTimer::singleShot(0, this, &CMainFrame::OnClose);
}

void CMainFrame::requestSystemClose(bool now)
{
    m_systemClose = true;
    if (now)
        OnClose();
    else
        requestClose();
    // After the close has asked a running job to quit: a job whose question is answered
    // this way stops as paused.
    if (!m_questionsCanceller)
        m_questionsCanceller = new COpenQuestionsCanceller(this);
}

void CMainFrame::OnClose()
{
    // The path's own waits and the countdown run events; a request meanwhile changes nothing.
    if (m_inClosePath || m_closeCompleted)
        return;
    QScopedValueRollback inClosePath(m_inClosePath, true);
    // With a job still running the window stays open; the job list's end handler asks
    // to close again once the runner has stopped.
    if (m_services.prepareClose && !m_services.prepareClose())
        return;
    finishClose();
}

void CMainFrame::finishClose()
{
    if (m_services.saveQueue)
        m_services.saveQueue();
    m_tray->removeIcon();
    if (ProgramOptions.autoShutdown == 1 && !m_systemClose)
        RunShutdownCountdown(m_services.powerOffCommand, m_services.shutdownTick);
    setDropWindowShown(false);
    m_closeCompleted = true;
    // Inside the close event the event's acceptance closes the window.
    if (!m_inCloseEvent)
        close();
    emit closeFinished();
}
