#pragma once

#include "platform/file_system.h"

#include <optional>
#include <string>

namespace platform {

// Questions about what a held local folder holds now, asked after a file was written
// through its handle. The local side is always a POSIX file system reached by handles.

// False once the folder has been removed: a handle keeps a deleted folder alive, and files
// written through it exist nowhere.
bool IsStillLinked(const LocalFolder &folder);

// What the name in the folder leads to now (a link is not followed); nullopt when nothing.
std::optional<FileIdentity> EntryIdentity(const LocalFolder &folder, const std::string &name);

} // namespace platform
