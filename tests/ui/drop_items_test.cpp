/*
 * Checks how the data of a drop becomes paths, and how the paths become a job. DroppedPaths reads
 * a URI list or plain text and turns each usable entry into a local or UNC path; MakeDropJob puts
 * those at the head of a new job and names its computer after the last one. CanDropItems gives the
 * answer in advance, and ComputerOfPath finds the name in a single path. The QMimeData objects are
 * built by hand, so no window or real drag is involved.
 */
#include "core/job.h"
#include "tests/support/qstring_printer.h"
#include "ui/models/drop_items.h"

#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The computer name expected for paths that do not begin with two backslashes and a name.
const QString kLocal = QStringLiteral("本地電腦");

std::vector<std::string> itemsOf(const CJob &job)
{
    return {job.m_listItems.begin(), job.m_listItems.end()};
}

std::unique_ptr<QMimeData> uriList(const QByteArray &lines)
{
    auto mime = std::make_unique<QMimeData>();
    // Sets raw bytes instead of QUrl objects, so a test can pass comment lines, an empty list or a
    // URL without a host exactly as written.
    mime->setData(QStringLiteral("text/uri-list"), lines);
    return mime;
}

TEST(DropJob, ThreeUrlsBecomeItemsInReverseWithTheLastFirst)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/data/A"), QUrl::fromLocalFile("/data/B"),
                  QUrl::fromLocalFile("/data/C")});
    ASSERT_TRUE(CanDropItems(mime));
    const auto job = MakeDropJob(mime);
    ASSERT_TRUE(job);
    // Each path goes to the head: A, then B before A, then C before both.
    EXPECT_EQ(itemsOf(*job), (std::vector<std::string>{"/data/C", "/data/B", "/data/A"}));
    EXPECT_EQ(job->m_listItems.front(), "/data/C"); // the job list's title
    EXPECT_EQ(QString::fromStdString(job->m_strComputer), kLocal);
    // Nothing but the items and the computer changes from a fresh job.
    EXPECT_EQ(job->state(), JS_WAITING);
    EXPECT_EQ(job->m_bAskSameFile, 1);
    EXPECT_EQ(job->m_settings.m_bAsk, 1);
    EXPECT_EQ(job->m_settings.m_bAbandonOnError, 1);
    EXPECT_TRUE(job->m_settings.m_strSaveFolder.empty());
}

TEST(DropJob, SmbUrlGivesItsHostAsComputer)
{
    const auto job = MakeDropJob(*uriList("smb://pc1/share/docs\r\n"));
    ASSERT_TRUE(job);
    EXPECT_EQ(itemsOf(*job), (std::vector<std::string>{"\\\\pc1\\share\\docs"}));
    EXPECT_EQ(job->m_strComputer, "pc1");
}

TEST(DropJob, OnlyTheLastDeliveredPathDecidesTheComputer)
{
    struct Case {
        QByteArray lines;
        QString computer;
    };
    // In the first case an SMB item is in the job, but the local path comes last and the job
    // counts as local. With two hosts, pc1 and then pc3, the later one is taken.
    const Case cases[] = {
        {"smb://PC1/share/a\r\nfile:///home/u/b\r\n", kLocal},
        {"file:///home/u/b\r\nsmb://pc2/share/a\r\n", QStringLiteral("pc2")},
        {"smb://pc1/s/a\r\nsmb://pc3/s/b\r\n", QStringLiteral("pc3")},
    };
    for (const Case &c : cases) {
        const auto job = MakeDropJob(*uriList(c.lines));
        ASSERT_TRUE(job) << c.lines.constData();
        EXPECT_EQ(QString::fromStdString(job->m_strComputer), c.computer) << c.lines.constData();
    }
}

TEST(DropPaths, UrlsBecomeLocalOrUncPaths)
{
    struct Case {
        const char *url;
        QString path;
    };
    // Percent codes are decoded as UTF-8; a user name, a port and a trailing slash are dropped. A
    // file URL becomes a UNC path when it names a host other than localhost. The host comes out in
    // lower case, since QUrl normalizes it, so PC1 turns into pc1.
    const Case cases[] = {
        {"file:///tmp/a%20b", QStringLiteral("/tmp/a b")},
        {"file://localhost/tmp/c", QStringLiteral("/tmp/c")},
        {"file:///home/u/%E6%96%87%E4%BB%B6", QStringLiteral("/home/u/文件")},
        {"smb://host/share/dir%20x/f.txt", QStringLiteral("\\\\host\\share\\dir x\\f.txt")},
        {"smb://user@host:445/share", QStringLiteral("\\\\host\\share")},
        {"smb://host/share/", QStringLiteral("\\\\host\\share")},
        {"smb://pc1", QStringLiteral("\\\\pc1")},
        {"SMB://PC1/s", QStringLiteral("\\\\pc1\\s")},
        {"file://server/share/x", QStringLiteral("\\\\server\\share\\x")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DroppedPaths(*uriList(QByteArray(c.url) + "\r\n")), QStringList{c.path}) << c.url;
}

TEST(DropPaths, UnusableDropsGiveNoJob)
{
    // In order: another scheme, a list with only a comment, an empty list, and an SMB URL without
    // a host.
    const QByteArray lists[] = {"http://example.org/x\r\n", "# only a comment\r\n", "",
                                "smb:///share/no-host\r\n"};
    for (const QByteArray &lines : lists) {
        const auto mime = uriList(lines);
        EXPECT_FALSE(CanDropItems(*mime)) << lines.constData();
        EXPECT_FALSE(MakeDropJob(*mime)) << lines.constData();
    }
    QMimeData text;
    // Neither words, nor a relative path, nor two backslashes with no name after them count as a
    // path.
    text.setText(QStringLiteral("just some words\nrelative/path\n\\\\\n"));
    EXPECT_FALSE(CanDropItems(text));
    EXPECT_FALSE(MakeDropJob(QMimeData()));
}

TEST(DropPaths, PlainTextLinesHoldUncAndLocalPaths)
{
    QMimeData mime;
    // Surrounding blanks and the carriage return are trimmed, and lines that are no path are
    // skipped without losing the rest. A UNC path typed as text keeps its capitals, while the host
    // of the SMB URL is lowered.
    mime.setText(QStringLiteral("\\\\PC1\\share\\a\r\n  /home/u/b  \nnot a path\n"
                                "C:\\dl\\c\nsmb://PC2/s/d\n\n"));
    EXPECT_EQ(DroppedPaths(mime),
              (QStringList{QStringLiteral("\\\\PC1\\share\\a"), QStringLiteral("/home/u/b"),
                           QStringLiteral("C:\\dl\\c"), QStringLiteral("\\\\pc2\\s\\d")}));
}

TEST(DropPaths, UriListWinsOverTheTextCopyOfTheSameDrop)
{
    // File managers offer both forms of one drop; taking both would double every item.
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), "# dragged\r\nfile:///srv/a\r\n");
    mime.setText(QStringLiteral("/srv/a"));
    EXPECT_EQ(DroppedPaths(mime), QStringList{QStringLiteral("/srv/a")});
}

TEST(DropComputer, NameAfterTheTwoBackslashes)
{
    struct Case {
        QString path;
        QString computer;
    };
    // The name runs from the two leading backslashes to the next one, or to the end if there is
    // none. A single leading backslash is not enough, and the name keeps its case.
    const Case cases[] = {
        {QStringLiteral("\\\\PC1\\share"), QStringLiteral("PC1")},
        {QStringLiteral("\\\\PC1\\share\\docs\\a.txt"), QStringLiteral("PC1")},
        {QStringLiteral("\\\\PC1"), QStringLiteral("PC1")},
        {QStringLiteral("C:\\dl"), kLocal},
        {QStringLiteral("\\single\\slash"), kLocal},
        {QStringLiteral("/home/u"), kLocal},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ComputerOfPath(c.path), c.computer) << c.path.toStdString();
}

} // namespace
