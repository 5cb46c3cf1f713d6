#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Which way a share path is reached on this machine. \\HOST\share\rest and
// smb://HOST/share/rest go, in this order, to
//   1. ROOT/HOST/share/rest under the share root (the app's setting, else the environment
//      variable HARBROOK_SHARE_ROOT), when ROOT holds HOST/share,
//   2. a mounted cifs/smb3 share whose source is //HOST/share (from /proc/self/mounts),
//   3. the built-in SMB client (platform/smb_file_system.h),
//   4. a GVfs mount $XDG_RUNTIME_DIR/gvfs/smb-share:server=HOST,share=share, only once the
//      built-in client found that it would have to ask for a password: the GVfs mount holds
//      the user's sign-in already.
// The access setting can narrow this to the mounts (1, 2 and any GVfs mount) or to the
// built-in client alone. Host and share match without regard to case. Native POSIX paths are
// used as they are; a path that leads nowhere is treated as missing. Logs and rows keep
// showing the share text; only file operations use what this returns.
//
// Threads: every function may be called from any thread.

struct SharePath {
    std::string host;
    std::string share;
    std::vector<std::string> rest; // the components after the share
};

// \\HOST\share\rest or smb://[user@]HOST[:port]/share/rest (percent escapes decoded).
std::optional<SharePath> ParseSharePath(std::string_view path);

// Decodes %XX escapes; a % not followed by two hex digits stays as it is.
std::string PercentDecode(std::string_view text);

// smb://HOST/share/a%20b becomes \\HOST\share\a b; anything else is returned unchanged.
std::string SmbUrlToUnc(std::string_view path);

struct MountEntry {
    std::string source;
    std::string target;
    std::string type;
};

// The lines of /proc/self/mounts, with the octal escapes (\040 for a space...) decoded.
std::vector<MountEntry> ParseMounts(std::string_view text);

// Which ways a share may be reached: every way in the order above, only through mounts, or
// only through the built-in client.
enum class ShareAccess { Automatic, Mounts, Direct };

// "mounts" and "direct"; an empty text or "auto" is Automatic; nullopt for anything else.
std::optional<ShareAccess> ParseShareAccess(std::string_view text);

// Everything the choice looks at, so that tests can give their own.
struct ShareMapSources {
    std::vector<MountEntry> mounts;
    std::string gvfsFolder; // $XDG_RUNTIME_DIR/gvfs, empty when unknown
    std::string shareRoot;  // empty when none is set
    ShareAccess access = ShareAccess::Automatic;
};
// What the process sees now: the mount table, the GVfs folder, the settings.
ShareMapSources CurrentShareMapSources();

// The share root from the settings; an empty text falls back to HARBROOK_SHARE_ROOT.
void SetShareRoot(std::string root);
std::string ShareRoot();

// The access setting; HARBROOK_SHARE_ACCESS in the environment wins when it names a mode.
void SetShareAccess(ShareAccess access);
ShareAccess CurrentShareAccess();

struct ShareRoute {
    enum class Way { Missing, Folder, Client };
    Way way = Way::Missing;
    std::string folder; // Folder: the local path that stands for the share path
    bool operator==(const ShareRoute &) const = default;
};

// The one decision of which way a share path goes. clientNeedsPassword: the built-in client
// found that this share would make it ask for a password.
ShareRoute RouteShare(const SharePath &share, const ShareMapSources &sources,
                      bool clientNeedsPassword);

// The built-in client found that the share asks for a password it does not have; from now
// on a GVfs mount of the share is used when there is one. For the rest of the process.
void NoteClientNeedsPassword(const SharePath &share);

// RouteShare for a path as given, with the current sources: a native path is the Folder it
// names, a drive path such as C:\dl (which names nothing here) or a malformed share path
// is Missing.
ShareRoute RouteRemotePath(std::string_view path);

} // namespace platform
