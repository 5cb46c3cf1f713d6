/*
 * Turns a command line into an argument list and runs it as a child process. RunPowerOff picks the
 * text, splits it and hands the words on. A quoting error ends there, before anything starts;
 * later failures come from the spawn, the wait or the exit status, and each leaves its text in the
 * result.
 */
#include "platform/power_off.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace platform {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string describeExit(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return "ended abnormally";
}

} // namespace

std::optional<std::vector<std::string>> SplitCommandWords(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word being empty, so that '' or "" yields an empty argument instead of
    // vanishing.
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (isBlank(c)) {
            if (inWord)
                words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word.
            word.clear();
            inWord = false;
            continue;
        }
        // Quotes do not end a word: a'b c'd becomes the single word "ab cd".
        inWord = true;
        if (c == '\'') {
            const std::size_t end = line.find('\'', i + 1);
            if (end == std::string_view::npos)
                return std::nullopt;
            word.append(line.substr(i + 1, end - i - 1));
            // Leaves i on the closing quote; the loop's own increment steps past it.
            i = end;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i >= line.size())
                    return std::nullopt;
                if (line[i] == '"')
                    break;
                // A backslash that ends the line is kept as a character here, and the next round
                // then reports the missing quote.
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                word.push_back(line[i]);
            }
        } else if (c == '\\') {
            if (i + 1 >= line.size())
                return std::nullopt;
            word.push_back(line[++i]);
        } else {
            word.push_back(c);
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

std::string EffectivePowerOffCommand(const std::string &configured)
{
    const char *override = std::getenv(kPowerOffOverrideVariable);
    if (override && *override)
        return override;
    if (!configured.empty())
        return configured;
    return kDefaultPowerOffCommand;
}

CommandResult RunCommandWords(const std::vector<std::string> &words)
{
    CommandResult result;
    if (words.empty()) {
        result.error = "empty command";
        return result;
    }
    std::vector<char *> argv;
    // The pointers refer to the strings in words, which must stay unchanged until the spawn
    // returns.
    for (const std::string &word : words)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    const int spawnError = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number itself, so errno is not consulted here.
    if (spawnError != 0) {
        result.error = words[0] + ": " + std::strerror(spawnError);
        return result;
    }
    result.started = true;
    int status = 0;
    pid_t waited;
    // A signal can interrupt the wait; without the retry the child would be reported as failed
    // while still running.
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        result.error = std::string("waitpid: ") + std::strerror(errno);
        return result;
    }
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    // A child ended by a signal leaves exitStatus at -1, so this test catches it as well as a
    // nonzero exit.
    if (result.exitStatus != 0)
        result.error = words[0] + ": " + describeExit(status);
    return result;
}

CommandResult RunPowerOff(const std::string &configured)
{
    const std::string command = EffectivePowerOffCommand(configured);
    const auto words = SplitCommandWords(command);
    // A command of blanks alone passes this check with no words, and RunCommandWords reports it as
    // empty.
    if (!words) {
        CommandResult result;
        result.error = "unbalanced quote in the power-off command: " + command;
        return result;
    }
    return RunCommandWords(*words);
}

} // namespace platform
