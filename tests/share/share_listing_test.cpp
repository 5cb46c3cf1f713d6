#include "tests/share/support/share_test.h"
#include "tests/support/forwarding_file_system.h"
#include "tests/transfer/recording_events.h"

#include "platform/file_system.h"
#include "platform/share_map.h"
#include "platform/smb_file_system.h"
#include "transfer/file_transfer.h"
#include "transfer/remote_file_copy.h"

#include <algorithm>
#include <functional>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace sharetest {
namespace {

// The real file system, with a step run once just before a chosen remote file is opened:
// after the listing of its folder, before the open that takes its size and time from there.
class MeddlingFileSystem final : public testsupport::ForwardingFileSystem {
public:
    std::string meddleAt;
    std::function<void()> meddle;

    std::unique_ptr<platform::RemoteFile> OpenRemote(const std::string &path) override
    {
        if (path == meddleAt && meddle)
            std::exchange(meddle, {})();
        return ForwardingFileSystem::OpenRemote(path);
    }
};

// The engine in this process, through the built-in client alone.
class ShareListing : public ShareTest {
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        platform::SetShareAccess(platform::ShareAccess::Direct);
        platform::SetShareTimeLimit(2s);
        JobRunState.ClearForStart();
        JobRunState.jobView = &events;
        JobRunState.currentJob = &job;
        job.m_settings.setSameFileMode(CDLValue::SameFileMode::Overwrite);
    }
    void TearDown() override
    {
        JobRunState.jobView = nullptr;
        JobRunState.currentJob = nullptr;
        platform::SetShareAccess(platform::ShareAccess::Automatic);
        ShareTest::TearDown();
    }

    bool transferFolder(const std::string &below)
    {
        CFileTransfer transfer(files);
        transfer.SetPaths(DirectPath(share().address(), "share", below), save.path().string());
        return transfer.TransferItem();
    }

    testsupport::TempDir save;
    RecordingEvents events;
    CJob job;
    MeddlingFileSystem files;
};

// The size and time of an opened file come from the listing read just before: a file
// rewritten between the two is still noticed by the look after its last read, and copied
// again from the start, whether it kept its length or not.
TEST_F(ShareListing, FileChangedBetweenListingAndOpenIsCopiedAgain)
{
    struct Case {
        const char *folder;
        std::uint64_t newSize;
    };
    const Case cases[] = {
        {"listed same length", 40000},
        {"listed longer", 3 * 1024 * 1024 + 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        events.clear();
        const std::string folder = c.folder;
        const fs::path changed = remote(folder) / "b.bin";
        WriteRandomFile(remote(folder) / "a.bin", 30000, 1);
        WriteRandomFile(changed, 40000, 2);
        WriteRandomFile(remote(folder) / "c.bin", 50000, 3);
        const fs::path newVersion = save.path() / "new-version";
        WriteRandomFile(newVersion, c.newSize, 4);
        files.meddleAt = DirectPath(share().address(), "share", folder + "\\b.bin");
        files.meddle = [&] {
            const auto time = fs::last_write_time(changed);
            fs::copy_file(newVersion, changed, fs::copy_options::overwrite_existing);
            fs::last_write_time(changed, time + 10s);
        };

        ASSERT_TRUE(transferFolder(folder)) << JobRunState.statusText.get();
        EXPECT_FALSE(files.meddle) << "the file was never opened";
        EXPECT_EQ(CompareTrees(remote(folder), save.path() / folder), "");
        const RecordingEvents::Line again{"遠端檔案在複製中被更改,從頭重新複製 " + files.meddleAt,
                                          LOG_ALERT};
        const auto lines = events.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), again), 1);
    }
}

} // namespace
} // namespace sharetest
