#pragma once

#include <string>
#include <string_view>

namespace platform {

// Names are split and joined in the path's own style: UNC paths (\\host\share\...) and drive
// paths (C:\...) use backslashes, every other path uses slashes. A POSIX file name may hold a
// backslash, so a slash-style path is never split at one.
bool UsesBackslash(std::string_view path);
char SeparatorOf(std::string_view path);
bool EndsWithSeparator(std::string_view path);

// The part after the last separator; the whole text when there is none.
std::string LastPart(std::string_view path);

// folder, one separator unless folder already ends with one, then name.
std::string JoinPath(std::string_view folder, std::string_view name);

} // namespace platform
