#include "platform/smb_file_system.h"

#include "platform/smb_client.h"

#include <libsmbclient.h>

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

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
        , m_opened(opened)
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
    std::optional<std::size_t> Read(void *buffer, std::size_t size) override
    {
        if (m_context->broken())
            return std::nullopt;
        const ssize_t count = m_context->Run(
            [&](SMBCCTX *c) { return smbc_getFunctionRead(c)(c, m_file, buffer, size); });
        if (count < 0) {
            m_context->Break(); // the reopen that follows gets a fresh connection
            return std::nullopt;
        }
        return static_cast<std::size_t>(count);
    }

    bool Seek(std::uint64_t offset) override
    {
        if (m_context->broken())
            return false;
        const off_t at = m_context->Run([&](SMBCCTX *c) {
            return smbc_getFunctionLseek(c)(c, m_file, static_cast<off_t>(offset), SEEK_SET);
        });
        return at >= 0;
    }

    // What the open found answers the first question of each kind, which comes right after
    // it; later ones ask the server.
    std::optional<std::uint64_t> Length() override
    {
        const auto info = std::exchange(m_openedForLength, false) ? std::optional(m_opened) : Now();
        if (!info)
            return std::nullopt;
        return static_cast<std::uint64_t>(info->st_size);
    }

    std::optional<RemoteStamp> Stamp() override
    {
        const auto info = std::exchange(m_openedForStamp, false) ? std::optional(m_opened) : Now();
        if (!info)
            return std::nullopt;
        return RemoteStamp{static_cast<std::uint64_t>(info->st_size),
                           static_cast<std::int64_t>(info->st_mtim.tv_sec) * 1'000'000'000
                               + info->st_mtim.tv_nsec};
    }

    FileIdentity Identity() override { return m_identity; }

private:
    std::optional<struct stat> Now()
    {
        if (m_context->broken())
            return std::nullopt;
        struct stat info {};
        const int result =
            m_context->Run([&](SMBCCTX *c) { return smbc_getFunctionFstat(c)(c, m_file, &info); });
        if (result != 0)
            return std::nullopt;
        return info;
    }

    std::shared_ptr<Context> m_context;
    SMBCFILE *m_file;
    FileIdentity m_identity;
    struct stat m_opened;
    bool m_openedForLength = true;
    bool m_openedForStamp = true;
};

// The library reads the whole listing when the folder is opened; Next only walks it.
class SmbFolderSearch final : public FolderSearch {
public:
    SmbFolderSearch(std::shared_ptr<Context> context, SMBCFILE *folder)
        : m_context(std::move(context))
        , m_folder(folder)
    {}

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
    const int result =
        context->Run([&](SMBCCTX *c) { return smbc_getFunctionFstat(c)(c, file, &info); });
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
    const std::string url = ShareUrl(path) + "/";
    SMBCFILE *folder =
        context->Run([&](SMBCCTX *c) { return smbc_getFunctionOpendir(c)(c, url.c_str()); });
    if (!folder) {
        NoteFailure();
        return nullptr;
    }
    return std::make_unique<SmbFolderSearch>(context, folder);
}

} // namespace smb
} // namespace platform
