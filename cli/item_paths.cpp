#include "cli/item_paths.h"

#include <cctype>
#include <filesystem>

namespace cli {

namespace {

constexpr std::string_view kSmbScheme = "smb://";
constexpr std::string_view kFileScheme = "file://";

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes; a % not followed by two hex digits stays as it is.
std::string percentDecoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0
            && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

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
    std::string unc = "\\\\" + percentDecoded(url.substr(kSmbScheme.size()));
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
        return percentDecoded(rest.substr(0, rest.find('/')));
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
            return absoluteLocal(percentDecoded(rest.substr(slash)));
    }
    return absoluteLocal(std::string(argument));
}

} // namespace cli
