#include "platform/share_map.h"
#include "tests/share/support/fixtures.h"
#include "tests/share/support/log_lines.h"
#include "tests/share/support/share_harness.h"
#include "tests/share_gui/share_window.h"

#include <QUrl>

#include <cstdlib>
#include <functional>
#include <set>

namespace {

namespace fs = std::filesystem;

// A small tree for the drops through the mount, written once below the export folder:
// nested folders, a Chinese name, spaces, a 0-byte file and a file of several megabytes.
constexpr const char *kDropTree = "拖放 樹";

void writeDropTree(const fs::path &exportRoot)
{
    const fs::path tree = exportRoot / kDropTree;
    if (fs::exists(tree))
        return;
    testsupport::writeFile(tree / "說明.txt", "霞舟 drop fixture\r\n");
    testsupport::writeFile(tree / "zero bytes.bin", "");
    sharetest::WriteRandomFile(tree / "資料 夾" / "子 資料夾" / "深處.dat", 70'001, 31);
    sharetest::WriteRandomFile(tree / "資料 夾" / "兩 層.bin", 4096 * 3 + 1, 32);
    sharetest::WriteRandomFile(tree / "大 檔案.bin", 5 * 1024 * 1024 + 123, 33);
}

// How a share folder reaches the program: through the smbnetfs mount as the share root, or
// through the built-in client alone (no share root, every mount forbidden).
enum class Way { Mount, Client };

// A folder handed over in one of the two ways a file manager does: a plain-text UNC line or
// an smb URL.
struct DropCase {
    const char *name;
    Way way;
    const char *tree; // below the export folder
    std::function<void(QMimeData &)> fill;
    QString expectedTitle; // what the drop makes of the path
};

DropCase uncLine(const char *name, Way way, const QString &host, const char *tree)
{
    const QString unc = QStringLiteral("\\\\%1\\share\\%2").arg(host, QString::fromUtf8(tree));
    return {name, way, tree, [unc](QMimeData &data) { data.setText(unc + '\n'); }, unc};
}

// QUrl gives the host in lower case; host names match without regard to case.
DropCase smbUrl(const char *name, Way way, const QString &host, const char *tree)
{
    const QString url = QStringLiteral("smb://%1/share/%2").arg(host, QString::fromUtf8(tree));
    const QString unc =
        QStringLiteral("\\\\%1\\share\\%2").arg(host.toLower(), QString::fromUtf8(tree));
    return {name, way, tree, [url](QMimeData &data) { data.setUrls({QUrl(url)}); }, unc};
}

// Through the client, the common tree of the share tests: Chinese names, spaces, an empty
// folder, a 0-byte file, a name that code page 950 cannot hold, 2,000 small files and a
// 200 MB file.
std::vector<DropCase> dropCases(const std::string &address)
{
    const QString pc1 = QStringLiteral("PC1");
    const QString direct = QString::fromStdString(address);
    return {
        uncLine("plain-text UNC line through the mount", Way::Mount, pc1, kDropTree),
        smbUrl("smb URL through the mount", Way::Mount, pc1, kDropTree),
        uncLine("plain-text UNC line through the client", Way::Client, direct,
                sharetest::kTreeFolder),
        smbUrl("smb URL through the client", Way::Client, direct, sharetest::kTreeFolder),
    };
}

class ShareDrop : public sharegui::ShareWindowTest {
protected:
    void SetUp() override
    {
        ShareWindowTest::SetUp();
        writeDropTree(sharetest::Share().exportRoot());
    }

    void TearDown() override
    {
        ShareWindowTest::TearDown();
        useWay(std::nullopt);
    }

    static void useWay(std::optional<Way> way)
    {
        ::unsetenv("HARBROOK_SHARE_ROOT");
        ::unsetenv("HARBROOK_SHARE_ACCESS");
        platform::SetShareRoot({});
        if (way == Way::Mount)
            ::setenv("HARBROOK_SHARE_ROOT", sharetest::Share().mountRoot().c_str(), 1);
        if (way == Way::Client)
            ::setenv("HARBROOK_SHARE_ACCESS", "direct", 1);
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

    std::set<QString> m_titles;
};

TEST_F(ShareDrop, ADroppedShareFolderArrivesWholeAndLeavesTheQueue)
{
    for (const DropCase &drop : dropCases(sharetest::Share().address())) {
        SCOPED_TRACE(drop.name);
        testsupport::resetRunState();
        useWay(drop.way);
        m_titles.clear();
        m_dialogTitle.clear();
        fs::remove(queueFile());
        const fs::path saveFolder = dir / "save" / drop.name;
        fs::create_directories(saveFolder);
        const fs::path exportTree = sharetest::Share().exportRoot() / drop.tree;

        ASSERT_TRUE(start());
        ASSERT_EQ(app->jobList()->jobCount(), 0);
        recordTitles();
        const auto answer = acceptSettingsWith(saveFolder);
        QMimeData dragged;
        drop.fill(dragged);
        dropOnMainWindow(dragged);
        ASSERT_TRUE(guitest::waitFor([&] { return !m_dialogTitle.isEmpty(); }, 10'000))
            << "no settings dialog came up for the drop";
        EXPECT_EQ(m_dialogTitle, QStringLiteral("新增下載內容"));

        const bool ended = waitForJobEnd();
        const QStringList lines = this->lines();
        const std::string log = this->log();
        ASSERT_TRUE(ended) << "the job did not end; log:\n" << log;
        ASSERT_EQ(app->jobList()->jobCount(), 0) << "the job stopped; log:\n" << log;
        EXPECT_TRUE(lines.contains(QStringLiteral("工作完成"))) << log;
        EXPECT_FALSE(lines.contains(QString::fromStdString(sharetest::ReconnectLine(1)))) << log;
        EXPECT_TRUE(lines.contains(QStringLiteral("工作標題 ") + drop.expectedTitle)) << log;
        EXPECT_TRUE(m_titles.contains(drop.expectedTitle))
            << "the job list never showed the share path as the title; log:\n"
            << log;

        // Names, kinds and bytes: the empty folder and the 0-byte file included.
        EXPECT_EQ(sharetest::CompareTrees(exportTree, saveFolder / drop.tree), "");
        EXPECT_TRUE(CMessageBox::takeAsked().isEmpty()) << "no question or failure was shown";

        ASSERT_TRUE(closeAndWait());
        const auto back = guitest::readQueue(queueFile());
        EXPECT_FALSE(back->formatError);
        EXPECT_TRUE(back->jobs.empty()) << "the finished job is not saved again";
        app.reset();
    }
}

} // namespace
