#include "platform/share_map.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace platform;
namespace fs = std::filesystem;

TEST(SharePathTest, ParsesUncAndSmbUrls)
{
    struct Case {
        const char *path;
        bool valid;
        SharePath expected;
    };
    const Case cases[] = {
        {R"(\\PC1\d\docs\a.txt)", true, {"PC1", "d", {"docs", "a.txt"}}},
        {R"(\\PC1\d)", true, {"PC1", "d", {}}},
        {R"(\\PC1\d\docs\)", true, {"PC1", "d", {"docs"}}},
        {"smb://nas/Music/a%20b/c.mp3", true, {"nas", "Music", {"a b", "c.mp3"}}},
        {"smb://nas/share/a%20", true, {"nas", "share", {"a "}}},
        {"smb://nas/share%41/%41", true, {"nas", "shareA", {"A"}}},
        {"SMB://bob@nas:445/share", true, {"nas", "share", {}}},
        {R"(\\PC1)", false, {}},
        {"smb://nas", false, {}},
        {"/home/u/a.txt", false, {}},
        {R"(C:\dl)", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const auto parsed = ParseSharePath(c.path);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(parsed->host, c.expected.host);
        EXPECT_EQ(parsed->share, c.expected.share);
        EXPECT_EQ(parsed->rest, c.expected.rest);
    }
}

TEST(SharePathTest, SmbUrlsBecomeUncText)
{
    EXPECT_EQ(SmbUrlToUnc("smb://PC1/share/docs/a%20b.txt"), R"(\\PC1\share\docs\a b.txt)");
    EXPECT_EQ(SmbUrlToUnc("smb://PC1/share/docs/"), R"(\\PC1\share\docs\)");
    EXPECT_EQ(SmbUrlToUnc(R"(\\PC1\share)"), R"(\\PC1\share)");
    EXPECT_EQ(SmbUrlToUnc("/home/u"), "/home/u");
}

TEST(ShareMapTest, ParsesTheMountTableWithItsEscapes)
{
    const auto mounts = ParseMounts("/dev/vda / ext4 rw,relatime 0 0\n"
                                    "//PC1/My\\040Share /mnt/my\\040share cifs rw,vers=3.0 0 0\n"
                                    "//nas/back\\134slash /mnt/b smb3 rw 0 0\n"
                                    "\n"
                                    "broken-line\n");
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[1].source, "//PC1/My Share");
    EXPECT_EQ(mounts[1].target, "/mnt/my share");
    EXPECT_EQ(mounts[1].type, "cifs");
    EXPECT_EQ(mounts[2].source, R"(//nas/back\slash)");
    EXPECT_EQ(mounts[2].type, "smb3");
}

namespace {

class ShareResolutionTest : public ::testing::Test {
protected:
    SharePath Share(const char *path) { return *ParseSharePath(path); }

    testsupport::TempDir root;
};

} // namespace

TEST_F(ShareResolutionTest, MountedShareMatchesWithoutRegardToCase)
{
    ShareMapSources sources;
    sources.mounts = ParseMounts("//pc1/share /mnt/pc1 cifs rw 0 0\n"
                                 "//pc1/share/deep/er /mnt/deeper cifs rw 0 0\n"
                                 "//pc2/share /mnt/not-smb nfs rw 0 0\n");
    EXPECT_EQ(ResolveShare(Share(R"(\\PC1\SHARE\docs\a.txt)"), sources), "/mnt/pc1/docs/a.txt");
    EXPECT_EQ(ResolveShare(Share(R"(\\PC1\share)"), sources), "/mnt/pc1");
    // The mount of a subfolder wins for paths inside it.
    EXPECT_EQ(ResolveShare(Share(R"(\\pc1\share\Deep\ER\x)"), sources), "/mnt/deeper/x");
    EXPECT_EQ(ResolveShare(Share(R"(\\pc2\share\x)"), sources), std::nullopt);
}

TEST_F(ShareResolutionTest, GvfsMountAndShareRoot)
{
    fs::create_directories(root / "gvfs" / "smb-share:server=pc1,share=docs,user=bob");
    fs::create_directories(root / "shares" / "Pc2" / "Music" / "x");
    ShareMapSources sources;
    sources.gvfsFolder = (root / "gvfs").string();
    sources.shareRoot = (root / "shares").string();

    EXPECT_EQ(ResolveShare(Share(R"(\\PC1\Docs\a.txt)"), sources),
              (root / "gvfs" / "smb-share:server=pc1,share=docs,user=bob" / "a.txt").string());
    EXPECT_EQ(ResolveShare(Share(R"(\\pc2\music\x\y.mp3)"), sources),
              (root / "shares" / "Pc2" / "Music" / "x" / "y.mp3").string());
    EXPECT_EQ(ResolveShare(Share(R"(\\pc3\music)"), sources), std::nullopt);
    EXPECT_EQ(ResolveShare(Share(R"(\\pc2\video)"), sources), std::nullopt);
}

TEST_F(ShareResolutionTest, MountComesBeforeGvfsBeforeTheShareRoot)
{
    fs::create_directories(root / "gvfs" / "smb-share:server=pc1,share=d");
    fs::create_directories(root / "shares" / "pc1" / "d");
    ShareMapSources sources;
    sources.gvfsFolder = (root / "gvfs").string();
    sources.shareRoot = (root / "shares").string();
    EXPECT_EQ(ResolveShare(Share(R"(\\pc1\d\f)"), sources),
              (root / "gvfs" / "smb-share:server=pc1,share=d" / "f").string());
    sources.mounts = ParseMounts("//PC1/d /mnt/d cifs rw 0 0\n");
    EXPECT_EQ(ResolveShare(Share(R"(\\pc1\d\f)"), sources), "/mnt/d/f");
}

TEST_F(ShareResolutionTest, RemotePathsThroughTheEnvironmentAndTheSetting)
{
    fs::create_directories(root / "SRV" / "Share");
    ::setenv("HARBROOK_SHARE_ROOT", root.path().c_str(), 1);
    EXPECT_EQ(ResolveRemotePath(R"(\\srv\share\a.txt)"),
              (root / "SRV" / "Share" / "a.txt").string());
    EXPECT_EQ(ResolveRemotePath("smb://srv/SHARE/a.txt"),
              (root / "SRV" / "Share" / "a.txt").string());
    ::unsetenv("HARBROOK_SHARE_ROOT");
    EXPECT_EQ(ResolveRemotePath(R"(\\srv\share\a.txt)"), std::nullopt);

    SetShareRoot(root.path().string());
    EXPECT_EQ(ShareRoot(), root.path().string());
    EXPECT_EQ(ResolveRemotePath(R"(\\srv\share\a.txt)"),
              (root / "SRV" / "Share" / "a.txt").string());
    SetShareRoot("");

    EXPECT_EQ(ResolveRemotePath("/home/u/a b.txt"), "/home/u/a b.txt");
    EXPECT_EQ(ResolveRemotePath("relative/x"), "relative/x");
    EXPECT_EQ(ResolveRemotePath(R"(C:\dl\a.txt)"), std::nullopt);
}
