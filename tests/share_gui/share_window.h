#pragma once

#include "tests/gui/app_support.h"
#include "ui/models/job_schedule.h"
#include "ui/models/log_view.h"
#include "ui/widgets/job_list_view.h"
#include "ui/widgets/main_frame.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

#include <filesystem>
#include <memory>

namespace sharegui {

inline QStringList logLines(const CLogView &log)
{
    QStringList lines;
    for (int row = 0; row < log.rowCount(); ++row)
        lines << log.textAt(row);
    return lines;
}

// The real program over the loopback share, driven as a user would: items dropped on the
// main window, the settings dialog answered, job commands chosen from the job list's menu.
// The queue file lives in the test's folder.
class ShareWindowTest : public guitest::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        guitest::setQueuePathSetting(QString::fromStdString(queueFile().string()));
    }

    std::filesystem::path queueFile() const { return dir / "queue.tlx"; }

    // Drags the data onto the main window and drops it there, as a file manager would.
    void dropOnMainWindow(const QMimeData &data)
    {
        CMainFrame *frame = app->mainFrame();
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(frame, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &drop);
        ASSERT_TRUE(drop.isAccepted());
    }

    // Answers the settings dialog of the new job with the save folder (and 續傳 for a file
    // of the same name when resume is set) and OK; the dialog's title is kept in
    // m_dialogTitle.
    [[nodiscard]] std::unique_ptr<QTimer>
    acceptSettingsWith(const std::filesystem::path &saveFolder, bool resume = false)
    {
        return guitest::onNextModal([this, saveFolder, resume](QDialog &dialog) {
            m_dialogTitle = dialog.windowTitle();
            auto *folderBox = dialog.findChild<QLineEdit *>(QStringLiteral("1042"));
            auto *resumeBox = dialog.findChild<QCheckBox *>(QStringLiteral("1033"));
            auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("IDOK"));
            if (!folderBox || !resumeBox || !ok) {
                ADD_FAILURE() << "the settings dialog lacks its folder box, 續傳 or OK";
                dialog.reject();
                return;
            }
            // A click on a choice loads every control again, the folder box too.
            if (resume && !resumeBox->isChecked())
                resumeBox->click();
            folderBox->setText(QString::fromStdString(saveFolder.string()));
            ok->click();
        });
    }

    // Drops one line of text (a UNC path) and answers the settings dialog.
    void dropAndAccept(const QString &line, const std::filesystem::path &saveFolder,
                       bool resume = false)
    {
        std::filesystem::create_directories(saveFolder);
        m_dialogTitle.clear();
        const auto answer = acceptSettingsWith(saveFolder, resume);
        QMimeData data;
        data.setText(line + '\n');
        dropOnMainWindow(data);
        ASSERT_TRUE(guitest::waitFor([&] { return !m_dialogTitle.isEmpty(); }, 10'000))
            << "no settings dialog came up for the drop";
    }

    // The job has left the list (done) or stopped in a state that needs the user.
    bool jobEnded() const
    {
        CJobSchedule *jobs = app->jobList();
        if (jobs->jobCount() == 0)
            return true;
        const JobState state = jobs->jobAt(0)->state();
        return state == JS_FAILED || state == JS_PAUSED;
    }

    bool waitForJobEnd(int limitMs = 300'000)
    {
        return guitest::waitFor([this] { return jobEnded(); }, limitMs);
    }

    // Chooses a command (its id, 101 for 暫停) from the job list's context menu of a row.
    void chooseFromJobMenu(int row, int commandId)
    {
        auto *view = app->mainFrame()->findChild<CJobListView *>();
        ASSERT_NE(view, nullptr);
        view->setCurrentIndex(view->model()->index(row, 0));
        const std::unique_ptr<QMenu> menu = view->contextMenuFor(row);
        ASSERT_NE(menu, nullptr);
        for (QAction *action : menu->actions()) {
            if (action->objectName() == QString::number(commandId)) {
                ASSERT_TRUE(action->isEnabled()) << "command " << commandId << " is grayed";
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "the job menu has no command " << commandId;
    }

    QStringList lines() const { return logLines(*app->m_pLogView); }
    std::string log() const { return lines().join('\n').toStdString(); }

    QString m_dialogTitle;
};

} // namespace sharegui
