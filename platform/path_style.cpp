/*
 * The style is worked out from the start of the path on each call, so nothing is stored between
 * calls.
 */
#include "platform/path_style.h"

#include <cctype>

namespace platform {

namespace {

bool IsDrivePath(std::string_view path)
{
    // "C:" and "C:\x" match but "C:x" does not. The cast matters because isalpha is undefined for
    // negative char values.
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':'
           && (path.size() == 2 || path[2] == '\\');
}

} // namespace

bool UsesBackslash(std::string_view path)
{
    return path.starts_with("\\\\") || IsDrivePath(path);
}

char SeparatorOf(std::string_view path)
{
    return UsesBackslash(path) ? '\\' : '/';
}

bool EndsWithSeparator(std::string_view path)
{
    return !path.empty() && path.back() == SeparatorOf(path);
}

std::string LastPart(std::string_view path)
{
    const auto last = path.rfind(SeparatorOf(path));
    if (last == std::string_view::npos)
        return std::string(path);
    return std::string(path.substr(last + 1));
}

std::string JoinPath(std::string_view folder, std::string_view name)
{
    std::string joined(folder);
    // Both "C:" and "C:\" joined with "a" give "C:\a".
    if (!EndsWithSeparator(folder))
        joined += SeparatorOf(folder);
    joined += name;
    return joined;
}

} // namespace platform
