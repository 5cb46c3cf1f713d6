#pragma once

#include "platform/unique_fd.h"

#include <string>

namespace platform {

// A path split so that *at() calls work however long it is: dir is AT_FDCWD and leaf the
// whole path when the path fits the kernel's limit; otherwise dir is the parent folder,
// reached one component at a time, and leaf the last component.
class PathRef final {
public:
    // False (with errno set) when the parent of a long path cannot be reached.
    bool Open(const std::string &path);
    int dir() const { return m_parent.valid() ? m_parent.get() : m_cwd; }
    const char *leaf() const { return m_leaf.c_str(); }

private:
    UniqueFd m_parent;
    int m_cwd = -100; // AT_FDCWD
    std::string m_leaf;
};

} // namespace platform
