#pragma once

#include <string>
#include <string_view>

namespace cli {

// The text that the job list shows for items of this machine.
inline constexpr const char *kLocalComputerName = "本地電腦";

// The computer an item comes from: for \\PC1\share\... the text between the two leading
// backslashes and the next backslash (or the end), for smb://PC1/share... the host,
// otherwise "本地電腦".
std::string ComputerFromPath(std::string_view path);

// An item as a drop on the window gives it: smb://[user@]host[:port]/share/x and
// file://host/share/x become \\host\share\x (host in lower case, percent escapes decoded,
// no separator at the end), file:///x and file://localhost/x the local path, UNC paths stay
// as they are, other paths become absolute.
std::string ItemFromArgument(std::string_view argument);

} // namespace cli
