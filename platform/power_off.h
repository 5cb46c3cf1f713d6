#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Switching the computer off at the end of the countdown. The command comes from the
// settings (default "systemctl poweroff"); HARBROOK_POWEROFF_COMMAND in the environment
// overrides it. It is split into words here and started directly, never through a shell,
// so no text from outside can change what runs. UI thread; blocks until the command ends.

inline constexpr const char *kDefaultPowerOffCommand = "systemctl poweroff";
inline constexpr const char *kPowerOffOverrideVariable = "HARBROOK_POWEROFF_COMMAND";

// Blanks separate words; single quotes keep everything up to the next single quote,
// double quotes group words and a backslash outside single quotes takes the next character
// as it is. No expansion of any kind. Nothing (an unbalanced quote) for a malformed line.
std::optional<std::vector<std::string>> SplitCommandWords(std::string_view line);

// The command that will run: the environment override when set and not empty, else the
// configured one, else the default.
std::string EffectivePowerOffCommand(const std::string &configured);

struct CommandResult {
    bool started = false; // the program was found and started
    int exitStatus = -1;  // its exit status, or -1 when it did not end normally
    std::string error;    // why it did not start or did not succeed; empty on success

    bool succeeded() const { return started && exitStatus == 0; }
};

// Starts words[0] (looked up in PATH) with the other words as arguments and waits for it.
CommandResult RunCommandWords(const std::vector<std::string> &words);

// Runs EffectivePowerOffCommand(configured). Failures are reported, never thrown.
CommandResult RunPowerOff(const std::string &configured);

} // namespace platform
