#include "tests/gui/app_support.h"
#include "ui/dialogs/download_dlg.h"
#include "ui/dialogs/same_file_dlg.h"
#include "ui/dialogs/shutdown_dlg.h"
#include "ui/models/job_schedule.h"
#include "ui/widgets/main_frame.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <csignal>

namespace {

using guitest::AppTest;
namespace fs = std::filesystem;

// The program must end this soon after a termination signal, whatever is open.
constexpr int kEndWithinMs = 2000;

// Should a question stay open (the fault under test), it is rejected after a while, so that
// the test fails instead of waiting in the question's event loop for ever.
class DialogWatchdog final {
public:
    DialogWatchdog()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
                    dialog->reject();
            }
        });
        m_timer.start(kEndWithinMs + 3000);
    }

private:
    QTimer m_timer;
};

template<class Dialog>
Dialog *openModal()
{
    return qobject_cast<Dialog *>(QApplication::activeModalWidget());
}

class TerminationTest : public AppTest {
protected:
    bool startWith(std::chrono::milliseconds shutdownTick)
    {
        CHarbrookApp::Options options = testOptions();
        options.shutdownTick = shutdownTick;
        app = std::make_unique<CHarbrookApp>(options);
        if (!app->InitInstance({}))
            return false;
        QObject::connect(app.get(), &CHarbrookApp::finished, [this] {
            ended = true;
            endedAfterMs = sinceSignal.elapsed();
        });
        return true;
    }

    // Called from inside the open question's event loop, where a user's signal arrives.
    void terminate()
    {
        sinceSignal.start();
        ::raise(SIGTERM);
    }

    // The close path ended, and every question it ran inside has closed, soon enough after
    // the signal.
    void expectEndedInTime()
    {
        ASSERT_TRUE(guitest::waitFor([this] { return ended; }, kEndWithinMs + 5000));
        EXPECT_LT(endedAfterMs, kEndWithinMs);
        EXPECT_LT(sinceSignal.elapsed(), kEndWithinMs) << "a question stayed open";
    }

    void useQueue(const fs::path &queue, std::vector<std::unique_ptr<CJob>> jobs,
                  const ProgramOptionsRecord &options = {})
    {
        guitest::writeQueue(queue, std::move(jobs), options);
        guitest::setQueuePathSetting(QString::fromStdString(queue.string()));
    }

    bool ended = false;
    QElapsedTimer sinceSignal;
    qint64 endedAfterMs = -1;
};

TEST_F(TerminationTest, ASignalDuringTheCountdownCancelsThePowerOff)
{
    const fs::path queue = dir / "queue.tlx";
    ProgramOptionsRecord stored;
    stored.autoShutdown = 1;
    useQueue(queue, {}, stored);
    // Long ticks: only the signal can end this countdown in time.
    ASSERT_TRUE(startWith(std::chrono::seconds(10)));
    const int before = guitest::powerOffRecords();
    const DialogWatchdog watchdog;
    bool countdownOpen = false;
    const auto answer = guitest::onNextModal([&](QDialog &dialog) {
        countdownOpen = qobject_cast<CShutdownDlg *>(&dialog) != nullptr;
        terminate();
    });
    app->mainFrame()->close();
    expectEndedInTime();
    EXPECT_TRUE(countdownOpen);
    EXPECT_EQ(guitest::powerOffRecords(), before) << "a termination never powers off";
}

// A question the runner asked: the job stops as paused, not failed, and will ask again.
TEST_F(TerminationTest, ASignalWhileTheSameFileQuestionIsOpenSavesTheJobPausedToAskAgain)
{
    const fs::path remote = dir / "share" / "report.bin";
    testsupport::writeFile(remote, std::string(20000, 'r'));
    const fs::path saveFolder = dir / "save";
    testsupport::writeFile(saveFolder / "report.bin", std::string(5000, 'r'));
    const fs::path queue = dir / "queue.tlx";
    std::vector<std::unique_ptr<CJob>> jobs;
    jobs.push_back(guitest::storedJob(remote.string(), JS_WAITING, saveFolder.string()));
    jobs.back()->m_settings.m_bAsk = 1;
    useQueue(queue, std::move(jobs));
    ASSERT_TRUE(startWith(std::chrono::milliseconds(5)));

    const DialogWatchdog watchdog;
    bool asked = false;
    const auto answer = guitest::onNextModal([&](QDialog &dialog) {
        asked = qobject_cast<CSameFileDlg *>(&dialog) != nullptr;
        terminate();
    });
    app->jobList()->ScheduleNext();
    expectEndedInTime();
    EXPECT_TRUE(asked);

    const auto back = guitest::readQueue(queue);
    ASSERT_EQ(back->jobs.size(), 1u);
    EXPECT_EQ(back->jobs[0]->state(), JS_PAUSED);
    EXPECT_EQ(back->jobs[0]->m_bAskSameFile.load(), 1) << "the question comes again";
    EXPECT_EQ(back->jobs[0]->m_settings.m_bCancelled.load(), 0);
    EXPECT_EQ(testsupport::readFile(saveFolder / "report.bin").size(), 5000u);
}

// Questions of the UI thread: the new job's settings dialog, and a message box over it.
TEST_F(TerminationTest, ASignalWhileADialogOrAMessageBoxIsOpenEndsTheProgramAsCancelWould)
{
    struct Case {
        const char *name;
        bool throughMessageBox;
    };
    for (const Case c : {Case{"settings dialog", false}, Case{"message box", true}}) {
        SCOPED_TRACE(c.name);
        testsupport::resetRunState();
        ended = false;
        const fs::path queue = dir / "queue.tlx";
        useQueue(queue, {});
        ASSERT_TRUE(startWith(std::chrono::milliseconds(5)));
        // A real box, not the test seam's answer.
        CMessageBox::setTestMode(!c.throughMessageBox);
        const DialogWatchdog watchdog;

        bool boxOpen = false;
        std::unique_ptr<QTimer> boxAnswer;
        const auto answer = guitest::onNextModal([&](QDialog &dialog) {
            if (!c.throughMessageBox) {
                terminate();
                return;
            }
            dialog.findChild<QLineEdit *>(QStringLiteral("1042"))
                ->setText(QString::fromStdString((dir / "missing").string()));
            boxAnswer = guitest::onNextModal([&](QDialog &box) {
                boxOpen = qobject_cast<QMessageBox *>(&box) != nullptr;
                terminate();
            });
            QTimer::singleShot(0, dialog.findChild<QPushButton *>(QStringLiteral("IDOK")),
                               &QPushButton::click);
        });
        app->jobList()->AddJob(guitest::storedJob("/srv/new", JS_WAITING), true);
        expectEndedInTime();
        EXPECT_EQ(boxOpen, c.throughMessageBox);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(guitest::readQueue(queue)->jobs.empty()) << "cancel adds no job";
        EXPECT_FALSE(fs::exists(dir / "missing")) << "cancel creates no folder";
        CMessageBox::setTestMode(true);
        app.reset();
    }
}

} // namespace
