#include "platform/share_map.h"
#include "tests/gui/app_support.h"
#include "tests/share/support/fixtures.h"
#include "tests/share/support/share_harness.h"
#include "ui/models/job_schedule.h"
#include "ui/models/log_model.h"
#include "ui/widgets/main_frame.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <cstdlib>
#include <functional>
#include <set>

namespace {

namespace fs = std::filesystem;
using guitest::AppTest;

// The tree every case pulls, written once below the export folder: nested folders, a
// Chinese name, spaces, a 0-byte file and a file of several megabytes.
constexpr const char *kTree = "拖放 樹";
const std::string kUncTree = std::string("\\\\PC1\\share\\") + kTree;

void writeDropTree(const fs::path &exportRoot)
{
    const fs::path tree = exportRoot / kTree;
    if (fs::exists(tree))
        return;
    testsupport::writeFile(tree / "說明.txt", "霞舟 drop fixture\r\n");
    testsupport::writeFile(tree / "zero bytes.bin", "");
    sharetest::WriteRandomFile(tree / "資料 夾" / "子 資料夾" / "深處.dat", 70'001, 31);
    sharetest::WriteRandomFile(tree / "資料 夾" / "兩 層.bin", 4096 * 3 + 1, 32);
    sharetest::WriteRandomFile(tree / "大 檔案.bin", 5 * 1024 * 1024 + 123, 33);
}

QStringList logLines(const CLogView &log)
{
    QStringList lines;
    for (int row = 0; row < log.rowCount(); ++row)
        lines << log.textAt(row);
    return lines;
}

// The two ways a file manager hands over a share folder.
struct DropForm {
    const char *name;
    std::function<void(QMimeData &)> fill;
    QString expectedTitle; // what the drop makes of the path
};

std::vector<DropForm> dropForms()
{
    const QString unc = QString::fromStdString(kUncTree);
    // QUrl gives the host in lower case; host names match without regard to case.
    const QString lowerHostUnc = QString(unc).replace(QStringLiteral("PC1"), QStringLiteral("pc1"));
    return {
        {"plain-text UNC line", [unc](QMimeData &data) { data.setText(unc + '\n'); }, unc},
        {"smb URL",
         [](QMimeData &data) {
             data.setUrls({QUrl(QStringLiteral("smb://PC1/share/") + QString::fromUtf8(kTree))});
         },
         lowerHostUnc},
    };
}

// A real start of the program over the loopback share: its share root points at the mount,
// its queue file lives in the test's folder.
class ShareDrop : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        sharetest::ShareHarness &share = sharetest::Share();
        writeDropTree(share.exportRoot());
        m_exportTree = share.exportRoot() / kTree;
        ::setenv("HARBROOK_SHARE_ROOT", share.mountRoot().c_str(), 1);
        guitest::setQueuePathSetting(QString::fromStdString(queueFile().string()));
    }

    void TearDown() override
    {
        AppTest::TearDown();
        ::unsetenv("HARBROOK_SHARE_ROOT");
        platform::SetShareRoot({});
    }

    fs::path queueFile() const { return dir / "queue.tlx"; }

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

    // Answers the settings dialog of the new job with the save folder and OK.
    [[nodiscard]] std::unique_ptr<QTimer> acceptSettingsWith(const fs::path &saveFolder)
    {
        return guitest::onNextModal([this, saveFolder](QDialog &dialog) {
            m_dialogTitle = dialog.windowTitle();
            auto *folderBox = dialog.findChild<QLineEdit *>(QStringLiteral("1042"));
            auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("IDOK"));
            if (!folderBox || !ok) {
                ADD_FAILURE() << "the settings dialog lacks its folder box or OK";
                dialog.reject();
                return;
            }
            folderBox->setText(QString::fromStdString(saveFolder.string()));
            ok->click();
        });
    }

    // Every title the job list showed, taken as rows appear and change.
    void recordTitles()
    {
        CJobSchedule *jobs = app->jobList();
        const auto take = [this, jobs](int first, int last) {
            for (int row = first; row <= last; ++row)
                m_titles.insert(jobs->index(row, CJobSchedule::ColTitle).data().toString());
        };
        QObject::connect(jobs, &QAbstractItemModel::rowsInserted, jobs,
                         [take](const QModelIndex &, int first, int last) { take(first, last); });
        QObject::connect(jobs, &QAbstractItemModel::dataChanged, jobs,
                         [take](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                             take(topLeft.row(), bottomRight.row());
                         });
    }

    // The job has left the list (done) or stopped in a state that needs the user.
    bool waitForJobEnd()
    {
        CJobSchedule *jobs = app->jobList();
        return guitest::waitFor(
            [&] {
                if (jobs->jobCount() == 0)
                    return true;
                const JobState state = jobs->jobAt(0)->state();
                return state == JS_FAILED || state == JS_PAUSED;
            },
            300'000);
    }

    fs::path m_exportTree;
    QString m_dialogTitle;
    std::set<QString> m_titles;
};

TEST_F(ShareDrop, ADroppedShareFolderArrivesWholeAndLeavesTheQueue)
{
    for (const DropForm &form : dropForms()) {
        SCOPED_TRACE(form.name);
        testsupport::resetRunState();
        m_titles.clear();
        m_dialogTitle.clear();
        fs::remove(queueFile());
        const fs::path saveFolder = dir / "save" / form.name;
        fs::create_directories(saveFolder);

        ASSERT_TRUE(start());
        ASSERT_EQ(app->jobList()->jobCount(), 0);
        recordTitles();
        const auto answer = acceptSettingsWith(saveFolder);
        QMimeData dragged;
        form.fill(dragged);
        dropOnMainWindow(dragged);
        ASSERT_TRUE(guitest::waitFor([&] { return !m_dialogTitle.isEmpty(); }, 10'000))
            << "no settings dialog came up for the drop";
        EXPECT_EQ(m_dialogTitle, QStringLiteral("新增下載內容"));

        const bool ended = waitForJobEnd();
        const QStringList lines = logLines(*app->m_pLogView);
        const std::string log = lines.join('\n').toStdString();
        ASSERT_TRUE(ended) << "the job did not end; log:\n" << log;
        ASSERT_EQ(app->jobList()->jobCount(), 0) << "the job stopped; log:\n" << log;
        EXPECT_TRUE(lines.contains(QStringLiteral("工作完成"))) << log;
        EXPECT_TRUE(lines.contains(QStringLiteral("工作標題 ") + form.expectedTitle)) << log;
        EXPECT_TRUE(m_titles.contains(form.expectedTitle))
            << "the job list never showed the share path as the title; log:\n"
            << log;

        EXPECT_EQ(sharetest::CompareTrees(m_exportTree, saveFolder / kTree), "");
        EXPECT_EQ(fs::file_size(saveFolder / kTree / "zero bytes.bin"), 0u);
        EXPECT_TRUE(CMessageBox::takeAsked().isEmpty()) << "no question or failure was shown";

        ASSERT_TRUE(closeAndWait());
        const auto back = guitest::readQueue(queueFile());
        EXPECT_FALSE(back->formatError);
        EXPECT_TRUE(back->jobs.empty()) << "the finished job is not saved again";
        app.reset();
    }
}

} // namespace
