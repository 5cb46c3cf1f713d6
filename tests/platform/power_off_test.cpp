/*
 * Follows a power-off command from its text to a finished process: the line is split into words,
 * the words are started as a program with no shell between, and the outcome comes back as a result
 * instead of an exception. The RunPowerOff tests put a command of their own into the override
 * variable through ScopedEnv. That object must live until the call returns, because without the
 * override the machine's real power-off command could run.
 */
#include "platform/power_off.h"
#include "tests/support/test_env.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

namespace {

using Words = std::vector<std::string>;

struct SplitCase {
    const char *line;
    // No value means that the line cannot be split, which is different from a list with no words
    // in it.
    std::optional<Words> words;
};

TEST(SplitCommandWords, SplitsLikeAShellWithoutExpanding)
{
    // Quotes inside a word join its parts, so a''b is the one word ab, while a pair of quotes
    // standing alone makes a word with no letters. An open quote or a backslash at the very end
    // makes the whole line invalid.
    const SplitCase cases[] = {
        {"systemctl poweroff", Words{"systemctl", "poweroff"}},
        {"  loginctl\tpoweroff  ", Words{"loginctl", "poweroff"}},
        {"", Words{}},
        {"/opt/my tools/off", Words{"/opt/my", "tools/off"}},
        {"'/opt/my tools/off' -f", Words{"/opt/my tools/off", "-f"}},
        {"\"/opt/my tools/off\" \"a \\\" b\"", Words{"/opt/my tools/off", "a \" b"}},
        {"/opt/my\\ tools/off", Words{"/opt/my tools/off"}},
        {"a''b \"\"", Words{"ab", ""}},
        // Nothing a shell would act on is special here.
        {"echo $HOME `id` $(id) ; rm -rf / | x > y && z",
         Words{"echo", "$HOME", "`id`", "$(id)", ";", "rm", "-rf", "/", "|", "x", ">", "y", "&&",
               "z"}},
        {"'unterminated", std::nullopt},
        {"\"unterminated", std::nullopt},
        {"trailing\\", std::nullopt},
    };
    for (const SplitCase &c : cases)
        EXPECT_EQ(platform::SplitCommandWords(c.line), c.words) << c.line;
}

// Sets or clears one environment variable for the scope of a test and puts it back after.
class ScopedEnv final {
public:
    ScopedEnv(const char *name, const char *value)
        : m_name(name)
    {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the text that getenv points to.
        if (const char *old = std::getenv(name))
            m_old = old;
        // A null value clears the variable.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        // No stored value means that the variable was not set before, so it is removed again.
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Just the pointer is kept, so the name must outlive this object.
    const char *m_name;
    std::optional<std::string> m_old;
};

TEST(EffectivePowerOffCommand, EnvironmentOverridesTheSettingWhichOverridesTheDefault)
{
    {
        ScopedEnv env(platform::kPowerOffOverrideVariable, "/bin/recorder --x");
        EXPECT_EQ(platform::EffectivePowerOffCommand("loginctl poweroff"), "/bin/recorder --x");
    }
    {
        // Only the choice of text is checked here: nothing runs while the override is gone.
        ScopedEnv env(platform::kPowerOffOverrideVariable, "");
        EXPECT_EQ(platform::EffectivePowerOffCommand("loginctl poweroff"), "loginctl poweroff");
        EXPECT_EQ(platform::EffectivePowerOffCommand(""), "systemctl poweroff");
    }
}

TEST(RunCommandWords, ReportsStartFailuresAndExitStatusWithoutThrowing)
{
    const platform::CommandResult ok = platform::RunCommandWords({"true"});
    EXPECT_TRUE(ok.succeeded());
    EXPECT_TRUE(ok.error.empty());

    // The shell starts and then fails, so started is true although succeeded() is false.
    const platform::CommandResult failed = platform::RunCommandWords({"sh", "-c", "exit 3"});
    EXPECT_TRUE(failed.started);
    EXPECT_EQ(failed.exitStatus, 3);
    EXPECT_FALSE(failed.succeeded());
    EXPECT_NE(failed.error.find("exit status 3"), std::string::npos);

    // Nothing runs here, so started is false and the reason is in the error text.
    const platform::CommandResult missing =
        platform::RunCommandWords({"/nonexistent/harbrook-no-such-program"});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.error.empty());

    // Without words there is no program name to start.
    EXPECT_FALSE(platform::RunCommandWords({}).started);
}

TEST(RunPowerOff, RunsTheOverrideWithItsWordsAndNoShell)
{
    testsupport::TempDir dir;
    const auto record = dir / "args";
    const auto script = dir / "record args.sh";
    // Prints each argument in brackets on its own line into the file named by the first one, so
    // the record shows where a word begins and ends.
    testsupport::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$1\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    // The single quotes hold the space in "record args.sh" and in "two words" inside one word.
    const std::string command =
        "'" + script.string() + "' '" + record.string() + "' 'two words' ';' '$(id)'";
    ScopedEnv env(platform::kPowerOffOverrideVariable, command.c_str());
    const platform::CommandResult result = platform::RunPowerOff("ignored setting");
    ASSERT_TRUE(result.succeeded()) << result.error;
    // The record's own path comes first because it is the script's first argument. The semicolon
    // and $(id) arrive as plain text, which a shell would have acted on.
    EXPECT_EQ(testsupport::readFile(record),
              "[" + record.string() + "]\n[two words]\n[;]\n[$(id)]\n");
}

TEST(RunPowerOff, AnUnbalancedCommandIsReportedAndNothingRuns)
{
    ScopedEnv env(platform::kPowerOffOverrideVariable, "'never closed");
    const platform::CommandResult result = platform::RunPowerOff("");
    EXPECT_FALSE(result.started);
    EXPECT_NE(result.error.find("quote"), std::string::npos);
}

} // namespace
