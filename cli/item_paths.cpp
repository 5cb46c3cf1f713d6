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

std::string lowerCase(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// smb://[user@]HOST[:port]/share/rest through the share map's parser, as the window's drop
// makes it: a UNC path with the host in lower case (URL hosts ignore case, and the window's
// URLs come so) and no separator at the end. A URL without a share keeps its bare host.
std::string uncFromSmbUrl(std::string_view url)
{
    const auto share = platform::ParseSharePath(url);
    if (!share) {
        std::string unc =
            "\\\\" + lowerCase(platform::PercentDecode(url.substr(kSmbScheme.size())));
        while (unc.size() > 2 && unc.back() == '/')
            unc.pop_back();
        return unc;
    }
    std::string unc = "\\\\" + lowerCase(share->host) + "\\" + share->share;
    for (const std::string &part : share->rest)
        unc += "\\" + part;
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
        if (const auto share = platform::ParseSharePath(path))
            return share->host;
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
        // file:///path and file://localhost/path name a local path, which starts at the third
        // slash; file://HOST/share/path names a share, as smb:// does.
        const std::string_view rest = argument.substr(kFileScheme.size());
        const std::size_t slash = rest.find('/');
        const std::string host = lowerCase(std::string(rest.substr(0, slash)));
        if (!host.empty() && host != "localhost")
            return uncFromSmbUrl(std::string(kSmbScheme) + std::string(rest));
        if (slash != std::string_view::npos)
            return absoluteLocal(platform::PercentDecode(rest.substr(slash)));
    }
    return absoluteLocal(std::string(argument));
}

} // namespace cli
