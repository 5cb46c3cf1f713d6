/*
 * Both questions go through the folder's held descriptor, so renaming the folder or putting
 * another at its old path does not change which folder answers.
 */
#include "platform/local_entry.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

bool IsStillLinked(const LocalFolder &folder)
{
    struct stat info {};
    // A removed directory still answers fstat, but its link count is then zero.
    return ::fstat(folder.fd(), &info) == 0 && info.st_nlink > 0;
}

std::optional<FileIdentity> EntryIdentity(const LocalFolder &folder, const std::string &name)
{
    struct stat info {};
    if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace platform
