/*
 * A long path is walked one folder at a time, each opened relative to the one before, so no call
 * receives more than a single component.
 */
#include "platform/long_path.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>

namespace platform {

namespace {

// Leaves room for the terminator and for names that callers append.
constexpr std::size_t kShortPathLimit = PATH_MAX - 256;

} // namespace

bool PathRef::Open(const std::string &path)
{
    // Clears what an earlier Open left, since dir() prefers a valid m_parent to m_cwd.
    m_cwd = AT_FDCWD;
    m_parent.reset();
    if (path.size() < kShortPathLimit) {
        m_leaf = path;
        return true;
    }
    // Trailing slashes do not count: a long path ending in "/b//" gets the leaf "b".
    auto end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        m_leaf = path;
        return true;
    }
    const auto lastSlash = path.rfind('/', end);
    m_leaf = path.substr(lastSlash == std::string::npos ? 0 : lastSlash + 1,
                         end - (lastSlash == std::string::npos ? 0 : lastSlash + 1) + 1);
    if (lastSlash == std::string::npos)
        return true;

    // O_PATH needs no read permission on the folders passed through.
    UniqueFd current(::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t begin = 0;
    while (current && begin < lastSlash) {
        const auto slash = path.find('/', begin);
        const auto stop = (slash == std::string::npos || slash > lastSlash) ? lastSlash : slash;
        // A leading or doubled slash leaves stop equal to begin, with no component to open.
        if (stop > begin) {
            const std::string component = path.substr(begin, stop - begin);
            current = UniqueFd(
                ::openat(current.get(), component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        begin = stop + 1;
    }
    if (!current)
        return false;
    m_parent = std::move(current);
    return true;
}

} // namespace platform
