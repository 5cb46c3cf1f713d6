#include "cli/item_paths.h"

#include "platform/share_map.h"

#include <cctype>
#include <filesystem>

namespace cli {

namespace {

constexpr std::string_view kSmbScheme = "smb://";
constexpr std::string_view kFileScheme = "file://";

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

std::string uncFromSmbUrl(std::string_view url)
{
    std::string unc = "\\\\" + platform::PercentDecode(url.substr(kSmbScheme.size()));
    for (char &c : unc) {
        if (c == '/')
            c = '\\';
    }
    while (unc.size() > 2 && unc.back() == '\\')
        unc.pop_back();
    return unc;
}

std::string absoluteLocal(const std::string &path)
{
    std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    return absolute;
}

} // namespace

std::string ComputerFromPath(std::string_view path)
{
    if (path.starts_with("\\\\")) {
        const std::string_view rest = path.substr(2);
        return std::string(rest.substr(0, rest.find('\\')));
    }
    if (startsWithNoCase(path, kSmbScheme)) {
        const std::string_view rest = path.substr(kSmbScheme.size());
        return platform::PercentDecode(rest.substr(0, rest.find('/')));
    }
    return kLocalComputerName;
}

std::string ItemFromArgument(std::string_view argument)
{
    if (argument.starts_with("\\\\"))
        return std::string(argument);
    if (startsWithNoCase(argument, kSmbScheme))
        return uncFromSmbUrl(argument);
    if (startsWithNoCase(argument, kFileScheme)) {
        // file:///path or file://localhost/path: the path starts at the third slash.
        const std::string_view rest = argument.substr(kFileScheme.size());
        const std::size_t slash = rest.find('/');
        if (slash != std::string_view::npos)
            return absoluteLocal(platform::PercentDecode(rest.substr(slash)));
    }
    return absoluteLocal(std::string(argument));
}

} // namespace cli
