#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where a share path lives on this machine. \\HOST\share\rest and smb://HOST/share/rest
// resolve, in this order, to
//   1. a mounted cifs/smb3 share whose source is //HOST/share (from /proc/self/mounts),
//   2. a GVfs mount $XDG_RUNTIME_DIR/gvfs/smb-share:server=HOST,share=share,
//   3. ROOT/HOST/share/rest under the share root (the app's setting, else the environment
//      variable HARBROOK_SHARE_ROOT).
// Host and share match without regard to case. Native POSIX paths are used as they are; a
// path that resolves nowhere is treated as missing. Logs and rows keep showing the share
// text; only file operations use what this returns.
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

// Everything the resolution looks at, so that tests can give their own.
struct ShareMapSources {
    std::vector<MountEntry> mounts;
    std::string gvfsFolder; // $XDG_RUNTIME_DIR/gvfs, empty when unknown
    std::string shareRoot;  // empty when none is set
};

// The share root from the settings; an empty text falls back to HARBROOK_SHARE_ROOT.
void SetShareRoot(std::string root);
std::string ShareRoot();

std::optional<std::string> ResolveShare(const SharePath &share, const ShareMapSources &sources);

// A share path resolved, a native path unchanged, nullopt for what resolves nowhere
// (including drive paths such as C:\dl, which name nothing here).
std::optional<std::string> ResolveRemotePath(std::string_view path);

} // namespace platform
