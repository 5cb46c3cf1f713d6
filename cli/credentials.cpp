/*
 * Gets a user name, domain and password either from a key=value file or by asking on the terminal.
 * The file reader checks the file's type and mode before opening it, then parses line by line and
 * stops at the first unknown key. The terminal path asks in a fixed order and switches echo off
 * for the password alone.
 */
#include "cli/credentials.h"

#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace cli {

namespace {

std::string trimmed(const std::string &text)
{
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Echo off on the terminal for as long as the object lives.
class HiddenInput final {
public:
    HiddenInput()
    {
        // tcgetattr fails when stdin is not a terminal, for example a pipe. Nothing is changed
        // then, and the destructor has nothing to restore.
        m_saved = ::tcgetattr(STDIN_FILENO, &m_settings) == 0;
        if (!m_saved)
            return;
        termios hidden = m_settings;
        // Clears only the echo bit in a copy; m_settings keeps the original for the destructor.
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    ~HiddenInput()
    {
        if (m_saved)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_settings);
    }
    // A copy would restore the terminal when it is destroyed, turning echo back on while the first
    // object still hides input.
    HiddenInput(const HiddenInput &) = delete;
    HiddenInput &operator=(const HiddenInput &) = delete;

private:
    termios m_settings{};
    bool m_saved = false;
};

bool askLine(const std::string &question, std::string &answer)
{
    std::cerr << question << std::flush;
    return static_cast<bool>(std::getline(std::cin, answer));
}

} // namespace

std::string ReadCredentialsFile(const std::string &path, platform::Credentials &credentials)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return "no credentials file " + path;
    // Read permission for the group counts as well: mode 0640 is refused, 0600 passes.
    if (info.st_mode & (S_IRGRP | S_IROTH))
        return "other users can read " + path + " (chmod 600 " + path + ")";
    std::ifstream in(path);
    if (!in)
        return "cannot read " + path;
    // Drops earlier content, so a key absent from the file ends up empty. An error found after
    // this point can leave the fields partly filled.
    credentials = {};
    bool named = false;
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const std::string text = trimmed(line);
        if (text.empty() || text.front() == '#')
            continue;
        const auto equals = text.find('=');
        const std::string key =
            equals == std::string::npos ? text : trimmed(text.substr(0, equals));
        // The line's outer blanks are already gone, but those right after the equals sign belong
        // to the value: "password= a b " gives " a b". A later equals sign is kept too.
        const std::string value = equals == std::string::npos ? "" : text.substr(equals + 1);
        if (key == "username") {
            credentials.user = value;
            // The last username line decides, so an empty one after a valid one makes the file
            // fail.
            named = !value.empty();
        } else if (key == "password") {
            credentials.password = value;
        } else if (key == "domain") {
            credentials.domain = value;
        } else {
            return path + ":" + std::to_string(lineNumber)
                   + ": expected username=, password= or domain=";
        }
    }
    if (!named)
        return path + " names no user (username=)";
    return {};
}

platform::SignInAnswer AskSignInOnTerminal(const platform::SignInRequest &request)
{
    using Kind = platform::SignInAnswer::Kind;
    const std::string share = "\\\\" + request.host + "\\" + request.share;
    if (request.reason == platform::SignInRequest::Reason::Refused)
        std::cerr << "帳號或密碼錯誤\n";
    // Stays Cancelled until every question is answered. An early return may already carry a name,
    // so callers must look at kind first.
    platform::SignInAnswer answer{Kind::Cancelled, {}};
    std::cerr << share << " 需要登入\n";
    if (!askLine("使用者名稱: ", answer.credentials.user) || answer.credentials.user.empty())
        return answer;
    if (!askLine("網域 (可留空): ", answer.credentials.domain))
        return answer;
    {
        HiddenInput hidden;
        if (!askLine("密碼: ", answer.credentials.password))
            return answer;
    }
    // The Enter that ended the password was not echoed, so the line break is written here, after
    // the block has restored echo.
    std::cerr << '\n';
    answer.kind = Kind::Given;
    return answer;
}

} // namespace cli
