#pragma once

#include "platform/file_system.h"
#include "platform/share_map.h"

#include <chrono>
#include <memory>
#include <optional>

namespace platform {

// The time limit of one call into the built-in client (the setting; HARBROOK_SHARE_TIMEOUT
// in seconds wins). A few seconds by default.
void SetShareTimeLimit(std::chrono::milliseconds limit);

// The remote operations of the file system for shares reached through the built-in client
// (libsmbclient), one client context per thread (platform/smb_client.h). A folder listing is
// one listing call; the kinds and identities come with it. Each sets LastRemoteFailure().
//
// rerouted is set, and nothing done, when the share turned out to be reached through its
// GVfs mount instead: the caller routes the path again.
namespace smb {

std::optional<PathAttributes> Attributes(const SharePath &path, bool &rerouted);
std::unique_ptr<RemoteFile> OpenRemote(const SharePath &path, bool &rerouted);
std::unique_ptr<FolderSearch> SearchFolder(const SharePath &path, bool &rerouted);

} // namespace smb
} // namespace platform
