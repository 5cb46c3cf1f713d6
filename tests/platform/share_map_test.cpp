/*
 * Checks how the text of a remote path is parsed and then routed to a local folder or to the
 * client. The routing tests hand RouteShare a ShareMapSources built on the spot, with mount tables
 * given as text and real folders made only under a temporary root. The last test goes through
 * RouteRemotePath instead, which takes its sources from environment variables and process-wide
 * setters, so it has to undo both before it ends or later tests in the same process would see
 * them.
 */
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
    // Percent escapes are decoded in the share name as well as below it, so share%41 gives shareA,
    // and the space from a final %20 survives as "a ". The user and port of bob@nas:445 are
    // dropped, a trailing separator adds no empty part, and a host without a share is rejected.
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
        // An assert rather than an expect, because the checks below dereference parsed, which is
        // undefined for an empty optional.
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
    // Unlike the parsed form, the text keeps its trailing separator.
    EXPECT_EQ(SmbUrlToUnc("smb://PC1/share/docs/"), R"(\\PC1\share\docs\)");
    EXPECT_EQ(SmbUrlToUnc(R"(\\PC1\share)"), R"(\\PC1\share)");
    EXPECT_EQ(SmbUrlToUnc("/home/u"), "/home/u");
}

TEST(ShareMapTest, ParsesTheMountTableWithItsEscapes)
{
    // Mount tables write a space as octal \040 and a backslash as \134; the backslash is doubled
    // here for the C++ literal. The blank line and the line with a single field yield no entry, so
    // three of the five remain.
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

namespace platform {
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShareRoute.
void PrintTo(const ShareRoute &route, std::ostream *out)
{
    // Indexed by the numeric value of Way, so a change to the enumerators' order or number has to
    // be repeated here.
    const char *ways[] = {"Missing", "Folder", "Client"};
    *out << ways[static_cast<int>(route.way)] << " " << route.folder;
}
} // namespace platform

namespace {

class ShareResolutionTest : public ::testing::Test {
protected:
    // Dereferences without a check: pass only text that ParseSharePath accepts.
    SharePath Share(const char *path) { return *ParseSharePath(path); }
    static ShareRoute Folder(const fs::path &path) { return {ShareRoute::Way::Folder, path}; }
    static ShareRoute Client() { return {ShareRoute::Way::Client, {}}; }

    testsupport::TempDir root;
};

} // namespace

TEST_F(ShareResolutionTest, MountedShareMatchesWithoutRegardToCase)
{
    ShareMapSources sources;
    sources.mounts = ParseMounts("//pc1/share /mnt/pc1 cifs rw 0 0\n"
                                 "//pc1/share/deep/er /mnt/deeper cifs rw 0 0\n"
                                 "//pc2/share /mnt/not-smb nfs rw 0 0\n");
    EXPECT_EQ(RouteShare(Share(R"(\\PC1\SHARE\docs\a.txt)"), sources, false),
              Folder("/mnt/pc1/docs/a.txt"));
    EXPECT_EQ(RouteShare(Share(R"(\\PC1\share)"), sources, false), Folder("/mnt/pc1"));
    // The mount of a subfolder wins for paths inside it.
    EXPECT_EQ(RouteShare(Share(R"(\\pc1\share\Deep\ER\x)"), sources, false),
              Folder("/mnt/deeper/x"));
    // The nfs entry names the same host and share but is passed over, which leaves the client.
    // Once only mounts are allowed, the client is ruled out too and the route is a default
    // ShareRoute.
    EXPECT_EQ(RouteShare(Share(R"(\\pc2\share\x)"), sources, false), Client());
    sources.access = ShareAccess::Mounts;
    EXPECT_EQ(RouteShare(Share(R"(\\pc2\share\x)"), sources, false), ShareRoute{});
}

// Each way in turn, with every way behind it also available: the first that holds the share
// wins, GVfs only once the client would have to ask for a password (or when only mounts may
// be used), and the direct setting always goes to the client.
TEST_F(ShareResolutionTest, TheWaysInTheirOrder)
{
    // The folder name carries the server, share and user; the user part must not stop a lookup for
    // pc1 and d from matching.
    const fs::path gvfs = root / "gvfs" / "smb-share:server=pc1,share=d,user=bob";
    fs::create_directories(gvfs);
    fs::create_directories(root / "shares" / "PC1" / "D");
    ShareMapSources all;
    all.gvfsFolder = (root / "gvfs").string();
    all.shareRoot = (root / "shares").string();
    all.mounts = ParseMounts("//PC1/d /mnt/d cifs rw 0 0\n");
    // Each copy drops one more source, so the next way gets its turn: noRoot keeps the mount and
    // GVfs, gvfsOnly just GVfs.
    ShareMapSources noRoot = all;
    noRoot.shareRoot.clear();
    ShareMapSources gvfsOnly = noRoot;
    gvfsOnly.mounts.clear();
    // Takes the sources by value, so setting the access leaves the shared objects unchanged for
    // the other rows.
    const auto with = [](ShareMapSources sources, ShareAccess access) {
        sources.access = access;
        return sources;
    };

    struct Case {
        const char *what;
        ShareMapSources sources;
        bool needsPassword;
        ShareRoute expected;
    };
    // No file f is ever created: the share's folder or mount decides the route, and f is appended
    // to it.
    const Case cases[] = {
        {"share root first", all, true, Folder(root / "shares" / "PC1" / "D" / "f")},
        {"then the cifs mount", noRoot, true, Folder("/mnt/d/f")},
        {"then the client", gvfsOnly, false, Client()},
        {"gvfs when a password is needed", gvfsOnly, true, Folder(gvfs / "f")},
        {"gvfs among the mounts", with(gvfsOnly, ShareAccess::Mounts), false, Folder(gvfs / "f")},
        {"direct ignores every mount", with(all, ShareAccess::Direct), true, Client()},
        {"mounts without any", with(ShareMapSources{}, ShareAccess::Mounts), true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RouteShare(Share(R"(\\pc1\d\f)"), c.sources, c.needsPassword), c.expected);
    }
}

TEST_F(ShareResolutionTest, ShareRootMatchesWithoutRegardToCase)
{
    fs::create_directories(root / "shares" / "Pc2" / "Music" / "x");
    ShareMapSources sources;
    sources.shareRoot = (root / "shares").string();
    // Host and share take the spelling found on disk, Pc2 and Music, while the absent y.mp3 is
    // appended as asked for.
    EXPECT_EQ(RouteShare(Share(R"(\\pc2\music\x\y.mp3)"), sources, false),
              Folder(root / "shares" / "Pc2" / "Music" / "x" / "y.mp3"));
    EXPECT_EQ(RouteShare(Share(R"(\\pc2\video)"), sources, false), Client());
}

TEST(ShareAccessTest, ParsesTheSettingsWords)
{
    EXPECT_EQ(ParseShareAccess(""), ShareAccess::Automatic);
    EXPECT_EQ(ParseShareAccess("auto"), ShareAccess::Automatic);
    EXPECT_EQ(ParseShareAccess("mounts"), ShareAccess::Mounts);
    EXPECT_EQ(ParseShareAccess("direct"), ShareAccess::Direct);
    // The words are case-sensitive, and an unknown one gives nullopt instead of falling back to
    // Automatic.
    EXPECT_EQ(ParseShareAccess("Direct"), std::nullopt);
}

TEST_F(ShareResolutionTest, RemotePathsThroughTheEnvironmentAndTheSetting)
{
    fs::create_directories(root / "SRV" / "Share");
    ::setenv("HARBROOK_SHARE_ROOT", root.path().c_str(), 1);
    EXPECT_EQ(RouteRemotePath(R"(\\srv\share\a.txt)"), Folder(root / "SRV" / "Share" / "a.txt"));
    EXPECT_EQ(RouteRemotePath("smb://srv/SHARE/a.txt"), Folder(root / "SRV" / "Share" / "a.txt"));
    ::setenv("HARBROOK_SHARE_ACCESS", "direct", 1);
    // The share root is still set here, yet direct outranks it. The changed result also shows that
    // the variables are looked at again on later calls.
    EXPECT_EQ(RouteRemotePath(R"(\\srv\share\a.txt)"), Client());
    ::unsetenv("HARBROOK_SHARE_ACCESS");
    ::unsetenv("HARBROOK_SHARE_ROOT");
    EXPECT_EQ(RouteRemotePath(R"(\\srv\share\a.txt)"), Client());

    SetShareRoot(root.path().string());
    EXPECT_EQ(ShareRoot(), root.path().string());
    EXPECT_EQ(RouteRemotePath(R"(\\srv\share\a.txt)"), Folder(root / "SRV" / "Share" / "a.txt"));
    SetShareRoot("");
    SetShareAccess(ShareAccess::Mounts);
    EXPECT_EQ(RouteRemotePath(R"(\\srv\share\a.txt)"), ShareRoute{});
    SetShareAccess(ShareAccess::Automatic);

    // Local paths come back unchanged as Folder, relative ones included. A drive path or a host
    // without a share gives the default route, not the client.
    EXPECT_EQ(RouteRemotePath("/home/u/a b.txt"), Folder("/home/u/a b.txt"));
    EXPECT_EQ(RouteRemotePath("relative/x"), Folder("relative/x"));
    EXPECT_EQ(RouteRemotePath(R"(C:\dl\a.txt)"), ShareRoute{});
    EXPECT_EQ(RouteRemotePath(R"(\\host)"), ShareRoute{});
}
