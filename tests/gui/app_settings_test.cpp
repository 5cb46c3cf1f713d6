/*
 * Checks where the program's settings are stored, their defaults, and which source wins for the
 * share root. The tests look at the same store from two sides: through AppSettings and through a
 * plain QSettings that shows the raw groups and keys.
 */
#include "tests/gui/app_support.h"

#include <cstdlib>

namespace {

// Clears the stored settings before and after each test, so that no test sees values left by
// another.
class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { guitest::programSettings()->clear(); }
    // The environment belongs to the whole process, so a variable left set would reach later
    // tests.
    void TearDown() override
    {
        guitest::programSettings()->clear();
        ::unsetenv("HARBROOK_SHARE_ROOT");
    }
};

TEST_F(AppSettingsTest, DefaultsWhenNothingIsStored)
{
    ::unsetenv("HARBROOK_SHARE_ROOT");
    AppSettings settings;
    EXPECT_TRUE(settings.queuePath().isEmpty());
    EXPECT_TRUE(settings.shareRoot().isEmpty());
    EXPECT_EQ(settings.powerOffCommand(), QStringLiteral("systemctl poweroff"));
    EXPECT_EQ(settings.feedbackMail(), QStringLiteral("harbrook@example.org"));
    EXPECT_EQ(settings.updateSite(), QStringLiteral("https://example.org/harbrook"));
}

TEST_F(AppSettingsTest, TheQueuePathLivesUnderTheKeyOfTheWindowsBuild)
{
    AppSettings().setQueuePath(QStringLiteral("/data/霞舟/Harb.tlx"));
    auto raw = guitest::programSettings();
    // Comparing the complete lists of groups and keys also shows that nothing else was written.
    EXPECT_EQ(raw->childGroups(), QStringList{QStringLiteral("路徑")});
    raw->beginGroup(QStringLiteral("路徑"));
    EXPECT_EQ(raw->childKeys(), QStringList{QStringLiteral("TLX工作檔案")});
    EXPECT_EQ(raw->value(QStringLiteral("TLX工作檔案")).toString(),
              QStringLiteral("/data/霞舟/Harb.tlx"));
    EXPECT_EQ(AppSettings().queuePath(), QStringLiteral("/data/霞舟/Harb.tlx"));
}

TEST_F(AppSettingsTest, StoredValuesAreReadAndTheEnvironmentWinsForTheShareRoot)
{
    auto raw = guitest::programSettings();
    raw->setValue(QStringLiteral("Options/ShareRoot"), QStringLiteral("/mnt/shares"));
    raw->setValue(QStringLiteral("Options/PowerOffCommand"), QStringLiteral("loginctl poweroff"));
    raw->setValue(QStringLiteral("Options/FeedbackMail"), QStringLiteral("team@example.net"));
    raw->setValue(QStringLiteral("Options/UpdateSite"), QStringLiteral("https://example.net/hb"));
    // Writes the pending values out, so that the AppSettings object created next can read them.
    raw->sync();

    ::unsetenv("HARBROOK_SHARE_ROOT");
    AppSettings settings;
    EXPECT_EQ(settings.shareRoot(), QStringLiteral("/mnt/shares"));
    EXPECT_EQ(settings.powerOffCommand(), QStringLiteral("loginctl poweroff"));
    EXPECT_EQ(settings.feedbackMail(), QStringLiteral("team@example.net"));
    EXPECT_EQ(settings.updateSite(), QStringLiteral("https://example.net/hb"));

    ::setenv("HARBROOK_SHARE_ROOT", "/run/smbnetfs", 1);
    // The stored /mnt/shares is still there, so this result shows the variable taking precedence.
    EXPECT_EQ(AppSettings().shareRoot(), QStringLiteral("/run/smbnetfs"));
}

} // namespace
