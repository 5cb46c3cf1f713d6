#include "platform/smb_file_system.h"

#include "platform/smb_client.h"

#include <libsmbclient.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>

namespace platform {

void SetShareTimeLimit(std::chrono::milliseconds limit)
{
    smb::SetCallTimeLimit(limit);
}

namespace smb {

namespace {

FileIdentity IdentityOf(const struct stat &info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// What the last listing of this thread said of its files, so that an open soon after takes
// size, time and identity from there instead of asking the server once more (one round trip
// per file less). An open takes an entry once; a reopen asks the server. The listing is taken
// for what the file was when its copy began, so it counts only for a short while: a file
// changed since then is noticed as one changed during its copy.
class ListedFiles final {
public:
    static constexpr std::chrono::seconds kFreshFor{2};

    void Start(std::string folderUrl)
    {
        m_folderUrl = std::move(folderUrl);
        m_files.clear();
        m_listedAt = std::chrono::steady_clock::now();
    }

    void Note(std::string_view name, const struct stat &info)
    {
        if (S_ISREG(info.st_mode))
            m_files.insert_or_assign(std::string(name),
                                     Listed{info.st_size, info.st_mtim, info.st_dev, info.st_ino});
    }

    std::optional<struct stat> Take(const std::string &folderUrl, const std::string &name)
    {
        if (folderUrl != m_folderUrl || std::chrono::steady_clock::now() - m_listedAt > kFreshFor)
            return std::nullopt;
        const auto found = m_files.find(name);
        if (found == m_files.end())
            return std::nullopt;
        struct stat info {};
        info.st_mode = S_IFREG;
        info.st_size = found->second.size;
        info.st_mtim = found->second.modified;
        info.st_dev = found->second.device;
        info.st_ino = found->second.inode;
        m_files.erase(found);
        return info;
    }

private:
    // What a copy asks of a file, and no more: a folder can hold very many.
    struct Listed {
        off_t size;
        timespec modified;
        dev_t device;
        ino_t inode;
    };

    std::string m_folderUrl;
    std::unordered_map<std::string, Listed> m_files;
    std::chrono::steady_clock::time_point m_listedAt;
};

ListedFiles &ListedOnThisThread()
{
    thread_local ListedFiles listed;
    return listed;
}

// What the thread's last listing said of the file at path, when it is still fresh.
std::optional<struct stat> ListedStat(const SharePath &path)
{
    if (path.rest.empty())
        return std::nullopt;
    SharePath folder = path;
    folder.rest.pop_back();
    return ListedOnThisThread().Take(ShareUrl(folder), path.rest.back());
}

// The thread's context, signed in to the share; null with LastRemoteFailure() set when that
// failed or the share was rerouted.
std::shared_ptr<Context> SignedIn(const SharePath &path, bool &rerouted)
{
    auto context = Context::ForThisThread();
    const RemoteFailure failure = context->SignIn(path, rerouted);
    SetLastRemoteFailure(failure);
    if (failure != RemoteFailure::None || rerouted)
        return nullptr;
    return context;
}

class SmbRemoteFile final : public RemoteFile {
public:
    SmbRemoteFile(std::shared_ptr<Context> context, SMBCFILE *file, const struct stat &opened)
        : m_context(std::move(context))
        , m_file(file)
        , m_identity(IdentityOf(opened))
        , m_known(opened)
    {}

    ~SmbRemoteFile() override
    {
        // A broken context closes its files when it goes; asking a dead server would wait.
        if (!m_context->broken())
            m_context->Run([&](SMBCCTX *c) { return smbc_getFunctionClose(c)(c, m_file); });
    }
    SmbRemoteFile(const SmbRemoteFile &) = delete;
    SmbRemoteFile &operator=(const SmbRemoteFile &) = delete;

    // One call for the whole request: the library splits it into requests in flight at once.
    // A request that reaches past the end the file last showed asks for no more than that:
    // the library would otherwise ask the server once more for the bytes it did not get.
    // A file that grew meanwhile gives the rest at the next read.
    std::optional<std::size_t> Read(void *buffer, std::size_t size) override
    {
        if (m_context->broken())
            return std::nullopt;
        m_knownNow = false;
        const std::size_t asked = UpToKnownEnd(size);
        const ssize_t count = m_context->Run(
            [&](SMBCCTX *c) { return smbc_getFunctionRead(c)(c, m_file, buffer, asked); });
        if (count < 0) {
            m_context->Break(); // the reopen that follows gets a fresh connection
            return std::nullopt;
        }
        m_position += static_cast<std::uint64_t>(count);
        return static_cast<std::size_t>(count);
    }

    bool Seek(std::uint64_t offset) override
    {
        if (m_context->broken())
            return false;
        m_knownNow = false;
        const off_t at = m_context->Run([&](SMBCCTX *c) {
            return smbc_getFunctionLseek(c)(c, m_file, static_cast<off_t>(offset), SEEK_SET);
        });
        if (at < 0)
            return false;
        m_position = static_cast<std::uint64_t>(at);
        return true;
    }

    std::optional<std::uint64_t> Length() override
    {
        const auto info = Now();
        if (!info)
            return std::nullopt;
        return static_cast<std::uint64_t>(info->st_size);
    }

    std::optional<RemoteStamp> Stamp() override
    {
        const auto info = Now();
        if (!info)
            return std::nullopt;
        return RemoteStamp{static_cast<std::uint64_t>(info->st_size),
                           static_cast<std::int64_t>(info->st_mtim.tv_sec) * 1'000'000'000
                               + info->st_mtim.tv_nsec};
    }

    FileIdentity Identity() override { return m_identity; }

private:
    // What the share says of the file now. Nothing was read or moved since the open or the
    // last question, so the answer then is the answer now: the questions that come together
    // (the length, then the time, right after the open or after the last read) share one
    // round trip.
    std::optional<struct stat> Now()
    {
        if (m_knownNow)
            return m_known;
        if (m_context->broken())
            return std::nullopt;
        struct stat info {};
        const int result =
            m_context->Run([&](SMBCCTX *c) { return smbc_getFunctionFstat(c)(c, m_file, &info); });
        if (result != 0)
            return std::nullopt;
        m_known = info;
        m_knownNow = true;
        return info;
    }

    std::size_t UpToKnownEnd(std::size_t size) const
    {
        const auto end = static_cast<std::uint64_t>(m_known.st_size);
        if (m_position >= end)
            return size;
        return static_cast<std::size_t>(std::min<std::uint64_t>(size, end - m_position));
    }

    std::shared_ptr<Context> m_context;
    SMBCFILE *m_file;
    FileIdentity m_identity;
    struct stat m_known;    // what the share last said of the file
    bool m_knownNow = true; // and nothing was read or moved since
    std::uint64_t m_position = 0;
};

// The library reads the whole listing when the folder is opened; Next only walks it.
class SmbFolderSearch final : public FolderSearch {
public:
    SmbFolderSearch(std::shared_ptr<Context> context, SMBCFILE *folder, std::string folderUrl)
        : m_context(std::move(context))
        , m_folder(folder)
    {
        ListedOnThisThread().Start(std::move(folderUrl));
    }

    ~SmbFolderSearch() override
    {
        if (!m_context->broken())
            m_context->Run([&](SMBCCTX *c) { return smbc_getFunctionClosedir(c)(c, m_folder); });
    }
    SmbFolderSearch(const SmbFolderSearch &) = delete;
    SmbFolderSearch &operator=(const SmbFolderSearch &) = delete;

    bool Next(FolderEntry &entry) override
    {
        for (;;) {
            if (m_context->broken()) {
                m_failed = true;
                return false;
            }
            struct stat info {};
            const libsmb_file_info *found = m_context->Run(
                [&](SMBCCTX *c) { return smbc_getFunctionReaddirPlus2(c)(c, m_folder, &info); });
            if (!found) {
                m_failed = errno != 0;
                return false;
            }
            const std::string_view name = found->name ? found->name : "";
            if (name.empty() || name == "." || name == "..")
                continue;
            entry.name = std::string(name);
            entry.isFolder = S_ISDIR(info.st_mode);
            if (!entry.isFolder)
                ListedOnThisThread().Note(name, info);
            entry.identity = entry.isFolder ? IdentityOf(info) : FileIdentity{};
            return true;
        }
    }

    bool Failed() const override { return m_failed; }

private:
    std::shared_ptr<Context> m_context;
    SMBCFILE *m_folder;
    bool m_failed = false;
};

// The failure of a call that just returned an error, from its errno.
void NoteFailure()
{
    SetLastRemoteFailure(FailureOfErrno(errno == 0 ? EIO : errno));
}

} // namespace

std::optional<PathAttributes> Attributes(const SharePath &path, bool &rerouted)
{
    const auto context = SignedIn(path, rerouted);
    if (!context)
        return std::nullopt;
    const std::string url = ShareUrl(path);
    struct stat info {};
    const int result =
        context->Run([&](SMBCCTX *c) { return smbc_getFunctionStat(c)(c, url.c_str(), &info); });
    if (result != 0) {
        NoteFailure();
        return std::nullopt;
    }
    return PathAttributes{S_ISDIR(info.st_mode), IdentityOf(info)};
}

std::unique_ptr<RemoteFile> OpenRemote(const SharePath &path, bool &rerouted)
{
    const auto context = SignedIn(path, rerouted);
    if (!context)
        return nullptr;
    const std::string url = ShareUrl(path);
    SMBCFILE *file = context->Run(
        [&](SMBCCTX *c) { return smbc_getFunctionOpen(c)(c, url.c_str(), O_RDONLY, 0); });
    if (!file) {
        NoteFailure();
        return nullptr;
    }
    struct stat info {};
    int result = 0;
    if (const auto listed = ListedStat(path))
        info = *listed;
    else
        result = context->Run([&](SMBCCTX *c) { return smbc_getFunctionFstat(c)(c, file, &info); });
    if (result != 0 || !S_ISREG(info.st_mode)) {
        if (result != 0)
            NoteFailure();
        else
            SetLastRemoteFailure(RemoteFailure::Missing);
        if (!context->broken())
            context->Run([&](SMBCCTX *c) { return smbc_getFunctionClose(c)(c, file); });
        return nullptr;
    }
    return std::make_unique<SmbRemoteFile>(context, file, info);
}

std::unique_ptr<FolderSearch> SearchFolder(const SharePath &path, bool &rerouted)
{
    const auto context = SignedIn(path, rerouted);
    if (!context)
        return nullptr;
    const std::string url = ShareUrl(path);
    SMBCFILE *folder = context->Run(
        [&](SMBCCTX *c) { return smbc_getFunctionOpendir(c)(c, (url + "/").c_str()); });
    if (!folder) {
        NoteFailure();
        return nullptr;
    }
    return std::make_unique<SmbFolderSearch>(context, folder, url);
}

} // namespace smb
} // namespace platform
