/*
 * Decides whether a remote path is reached through a local folder, through the built-in client or
 * not at all. A share path is parsed into host, share and remaining components, which Route checks
 * against the share root, the mounted shares and the GVfs folder as the access setting permits.
 * RouteShare works on sources the caller supplies; RouteRemotePath uses the process-wide settings,
 * the noted shares and a cached mount table. That shared state is guarded by g_mutex, which is not
 * recursive, so functions that lock it, such as ShareRoot and CurrentShareAccess, must be called
 * before it is taken.
 */
#include "platform/share_map.h"

#include "platform/path_style.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace platform {

namespace {

// Folds only A to Z, so the result does not depend on the locale; bytes outside ASCII must match
// exactly.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto fold = [](char c) {
            return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        };
        return fold(x) == fold(y);
    });
}

std::vector<std::string> SplitNonEmpty(std::string_view text, std::string_view separators)
{
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        // With no separator left, min turns npos into the end of the text. For "a//b" the ranges
        // are 0-1, 2-2 and 3-4, so the empty one is dropped; begin then becomes 5, past the size
        // of 4, and the loop ends.
        const auto end = std::min(text.find_first_of(separators, begin), text.size());
        if (end > begin)
            parts.emplace_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

// Octal escapes of the kernel's mount table: \040 space, \011 tab, \012 newline, \134 backslash.
std::string DecodeMountField(std::string_view field)
{
    std::string decoded;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto isOctal = [](char c) {
            return c >= '0' && c <= '7';
        };
        // In the four characters \040 the backslash is at 0 and the last digit at 3, which must
        // still be inside the field. The digits give 0*64 + 4*8 + 0 = 32, a space. A backslash
        // without three octal digits is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            if (isOctal(field[i + 1]) && isOctal(field[i + 2]) && isOctal(field[i + 3])) {
                decoded += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8
                                + (field[i + 3] - '0'));
                i += 3;
                continue;
            }
        }
        decoded += field[i];
    }
    return decoded;
}

std::string JoinRest(std::string base, const std::vector<std::string> &rest, std::size_t from = 0)
{
    for (std::size_t i = from; i < rest.size(); ++i) {
        // A slash is added only where base lacks one, so a mount at / gives /films and not
        // //films.
        if (base.empty() || base.back() != '/')
            base += '/';
        base += rest[i];
    }
    return base;
}

bool IsFolder(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entry of folder whose name equals name without regard to case; the exact name first.
std::optional<std::string> FindEntryNoCase(const std::string &folder, const std::string &name)
{
    const std::string exact = folder + "/" + name;
    // An exact name wins over entries that differ only in case and saves listing the folder. In
    // the listing, the first match in readdir order is taken.
    if (IsFolder(exact))
        return exact;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent *entry = ::readdir(dir)) {
        if (EqualsNoCase(entry->d_name, name) && IsFolder(folder + "/" + entry->d_name)) {
            found = folder + "/" + entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// A cifs/smb3 mount with its source split: //host/share/prefix...
struct SmbMount {
    std::string host;
    std::string share;
    std::vector<std::string> prefix;
    std::string target;
};

std::vector<SmbMount> SmbMounts(const std::vector<MountEntry> &mounts)
{
    std::vector<SmbMount> smbMounts;
    for (const auto &mount : mounts) {
        if (mount.type != "cifs" && mount.type != "smb3")
            continue;
        auto source = SplitNonEmpty(mount.source, "/\\");
        // Host and share are both required. The source //nas/media/films/new splits into host nas,
        // share media and the prefix films, new.
        if (source.size() < 2)
            continue;
        smbMounts.push_back(
            {source[0], source[1], {source.begin() + 2, source.end()}, mount.target});
    }
    return smbMounts;
}

// The mount whose source matches; the one of the deepest subfolder when several do.
std::optional<std::string> ResolveThroughMounts(const SharePath &share,
                                                const std::vector<SmbMount> &mounts)
{
    const SmbMount *best = nullptr;
    for (const auto &mount : mounts) {
        // The size test also keeps std::equal below in bounds, since it reads as many components
        // of share.rest as the prefix has.
        if (!EqualsNoCase(mount.host, share.host) || !EqualsNoCase(mount.share, share.share)
            || mount.prefix.size() > share.rest.size())
            continue;
        const bool prefixMatches =
            std::equal(mount.prefix.begin(), mount.prefix.end(), share.rest.begin(),
                       [](const auto &a, const auto &b) { return EqualsNoCase(a, b); });
        // Strictly greater, so of two matching mounts with equal depth the earlier one in the
        // table stays.
        if (prefixMatches && (!best || mount.prefix.size() > best->prefix.size()))
            best = &mount;
    }
    if (!best)
        return std::nullopt;
    // Components covered by the mount's prefix are skipped: with //nas/media/films mounted at
    // /mnt/films, the rest films, a.mkv becomes /mnt/films/a.mkv.
    return JoinRest(best->target, share.rest, best->prefix.size());
}

bool GvfsNameMatches(std::string_view name, const SharePath &share)
{
    constexpr std::string_view prefix = "smb-share:";
    if (!name.starts_with(prefix))
        return false;
    bool serverMatches = false;
    bool shareMatches = false;
    // Pairs are split before their values are decoded, so an escaped comma inside a value does not
    // break it apart. The keys may come in either order, and keys other than server and share are
    // ignored.
    for (const auto &pair : SplitNonEmpty(name.substr(prefix.size()), ",")) {
        const auto equals = pair.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = pair.substr(0, equals);
        const std::string value = PercentDecode(pair.substr(equals + 1));
        if (key == "server")
            serverMatches = EqualsNoCase(value, share.host);
        else if (key == "share")
            shareMatches = EqualsNoCase(value, share.share);
    }
    return serverMatches && shareMatches;
}

std::optional<std::string> ResolveThroughGvfs(const SharePath &share, const std::string &gvfs)
{
    if (gvfs.empty())
        return std::nullopt;
    DIR *dir = ::opendir(gvfs.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent *entry = ::readdir(dir)) {
        if (GvfsNameMatches(entry->d_name, share)) {
            found = JoinRest(gvfs + "/" + entry->d_name, share.rest);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::optional<std::string> ResolveThroughShareRoot(const SharePath &share, const std::string &root)
{
    if (root.empty())
        return std::nullopt;
    // The host and share folders must exist, or the next way is tried. The rest is joined without
    // a check, so a file missing inside an existing share folder does not fall through to a mount
    // or the client.
    const auto host = FindEntryNoCase(root, share.host);
    if (!host)
        return std::nullopt;
    const auto folder = FindEntryNoCase(*host, share.share);
    if (!folder)
        return std::nullopt;
    return JoinRest(*folder, share.rest);
}

// The one decision of which way a share path goes, with the mount table already split.
ShareRoute Route(const SharePath &share, const std::vector<SmbMount> &smbMounts,
                 const std::string &gvfsFolder, const std::string &shareRoot, ShareAccess access,
                 bool clientNeedsPassword)
{
    const auto folder = [](std::optional<std::string> path) {
        return path ? ShareRoute{ShareRoute::Way::Folder, std::move(*path)} : ShareRoute{};
    };
    // Direct skips the folder lookups altogether, even when the share root holds this share.
    if (access == ShareAccess::Direct)
        return {ShareRoute::Way::Client, {}};
    if (auto rooted = ResolveThroughShareRoot(share, shareRoot))
        return folder(std::move(rooted));
    if (auto mounted = ResolveThroughMounts(share, smbMounts))
        return folder(std::move(mounted));
    if (access == ShareAccess::Mounts || clientNeedsPassword)
        return folder(ResolveThroughGvfs(share, gvfsFolder));
    return {ShareRoute::Way::Client, {}};
}

std::mutex g_mutex;
std::string g_shareRoot;
ShareAccess g_shareAccess = ShareAccess::Automatic;
// Shares as "host\share" in lower case.
std::set<std::string> g_sharesNeedingPassword;
// The mount table is read at most about once a second: walking a tree asks for every file.
// A mount made or removed meanwhile is seen within that second.
std::vector<MountEntry> g_mounts;
std::vector<SmbMount> g_smbMounts;
std::chrono::steady_clock::time_point g_mountsRead;
bool g_mountsValid = false;

// Called with g_mutex held.
void RefreshMountsLocked()
{
    const auto now = std::chrono::steady_clock::now();
    // The flag forces the first read, when g_mountsRead holds no real time yet. Both lists are
    // replaced together, so g_smbMounts stays the split form of g_mounts.
    if (!g_mountsValid || now - g_mountsRead > std::chrono::seconds(1)) {
        std::ifstream in("/proc/self/mounts");
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        g_mounts = ParseMounts(text);
        g_smbMounts = SmbMounts(g_mounts);
        g_mountsRead = now;
        g_mountsValid = true;
    }
}

// Folds case as EqualsNoCase does, so NAS\Media and nas\media are one entry in
// g_sharesNeedingPassword.
std::string ShareKey(const SharePath &share)
{
    std::string key = share.host + "\\" + share.share;
    for (char &c : key)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return key;
}

std::string GvfsFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime ? std::string(runtime) + "/gvfs" : std::string();
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string PercentDecode(std::string_view text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In "a%20b" the digits give 2*16 + 0 = 32, a space. Decoded output is not scanned again,
        // so %2541 becomes %41 and not A.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

std::optional<SharePath> ParseSharePath(std::string_view path)
{
    std::vector<std::string> parts;
    if (path.starts_with("\\\\")) {
        parts = SplitNonEmpty(path.substr(2), "\\");
    } else if (path.size() >= 6 && EqualsNoCase(path.substr(0, 6), "smb://")) {
        parts = SplitNonEmpty(path.substr(6), "/");
        if (!parts.empty()) {
            // The host is trimmed before decoding, so an escaped @ or colon is not taken for a
            // delimiter. The last @ counts, which lets a user name contain one: user@corp@nas:445
            // becomes nas:445 and then nas.
            std::string &host = parts.front();
            if (const auto at = host.rfind('@'); at != std::string::npos)
                host.erase(0, at + 1);
            if (const auto colon = host.find(':'); colon != std::string::npos)
                host.erase(colon);
        }
        for (auto &part : parts)
            part = PercentDecode(part);
    } else {
        return std::nullopt;
    }
    if (parts.size() < 2 || parts[0].empty())
        return std::nullopt;
    SharePath share{parts[0], parts[1], {}};
    share.rest.assign(parts.begin() + 2, parts.end());
    return share;
}

std::string SmbUrlToUnc(std::string_view path)
{
    if (path.starts_with("\\\\"))
        return std::string(path);
    const auto share = ParseSharePath(path);
    if (!share)
        return std::string(path);
    std::string unc = "\\\\" + share->host + "\\" + share->share;
    for (const auto &part : share->rest)
        unc += "\\" + part;
    if (path.ends_with('/') && !share->rest.empty())
        unc += '\\';
    return unc;
}

std::vector<MountEntry> ParseMounts(std::string_view text)
{
    std::vector<MountEntry> mounts;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string source, target, type;
        // Blanks inside a field are escaped in the table, so >> can split on white space, and
        // decoding has to come afterwards. Lines with fewer than three fields are skipped.
        if (fields >> source >> target >> type)
            mounts.push_back({DecodeMountField(source), DecodeMountField(target), type});
    }
    return mounts;
}

void SetShareRoot(std::string root)
{
    std::lock_guard lock(g_mutex);
    g_shareRoot = std::move(root);
}

std::string ShareRoot()
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_shareRoot.empty())
            return g_shareRoot;
    }
    const char *fromEnvironment = std::getenv("HARBROOK_SHARE_ROOT");
    return fromEnvironment ? fromEnvironment : "";
}

std::optional<ShareAccess> ParseShareAccess(std::string_view text)
{
    if (text.empty() || text == "auto")
        return ShareAccess::Automatic;
    if (text == "mounts")
        return ShareAccess::Mounts;
    if (text == "direct")
        return ShareAccess::Direct;
    return std::nullopt;
}

void SetShareAccess(ShareAccess access)
{
    std::lock_guard lock(g_mutex);
    g_shareAccess = access;
}

ShareAccess CurrentShareAccess()
{
    if (const char *fromEnvironment = std::getenv("HARBROOK_SHARE_ACCESS")) {
        // ParseShareAccess reads an empty text as Automatic, so an empty variable is ruled out
        // separately; otherwise it would override the stored setting. An unknown word also falls
        // back to that setting, while auto overrides it.
        if (const auto access = ParseShareAccess(fromEnvironment); access && *fromEnvironment)
            return *access;
    }
    std::lock_guard lock(g_mutex);
    return g_shareAccess;
}

ShareMapSources CurrentShareMapSources()
{
    ShareMapSources sources;
    {
        // This lock must end with the block, because ShareRoot and CurrentShareAccess below lock
        // g_mutex themselves.
        std::lock_guard lock(g_mutex);
        RefreshMountsLocked();
        sources.mounts = g_mounts;
    }
    sources.gvfsFolder = GvfsFolder();
    sources.shareRoot = ShareRoot();
    sources.access = CurrentShareAccess();
    return sources;
}

void NoteClientNeedsPassword(const SharePath &share)
{
    std::lock_guard lock(g_mutex);
    g_sharesNeedingPassword.insert(ShareKey(share));
}

ShareRoute RouteShare(const SharePath &share, const ShareMapSources &sources,
                      bool clientNeedsPassword)
{
    // Splits the given mounts anew on each call, whereas RouteRemotePath reuses the split list
    // kept with the cached table.
    return Route(share, SmbMounts(sources.mounts), sources.gvfsFolder, sources.shareRoot,
                 sources.access, clientNeedsPassword);
}

ShareRoute RouteRemotePath(std::string_view path)
{
    if (path.starts_with("\\\\")
        || (path.size() >= 6 && EqualsNoCase(path.substr(0, 6), "smb://"))) {
        const auto share = ParseSharePath(path);
        if (!share)
            return {};
        // Both settings are read before the lock below, since each call locks g_mutex itself and
        // would deadlock under it.
        const std::string root = ShareRoot();
        const ShareAccess access = CurrentShareAccess();
        // Every file of a tree is routed: the mount table is not copied for each.
        std::lock_guard lock(g_mutex);
        RefreshMountsLocked();
        return Route(*share, g_smbMounts, GvfsFolder(), root, access,
                     g_sharesNeedingPassword.contains(ShareKey(*share)));
    }
    if (UsesBackslash(path))
        return {}; // a drive path names nothing here
    // A native path is passed on without a check that it exists; Folder here says only which way
    // to go.
    return {ShareRoute::Way::Folder, std::string(path)};
}

} // namespace platform
