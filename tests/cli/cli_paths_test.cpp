#include "cli/item_paths.h"
#include "cli/json_writer.h"
#include "ui/models/drop_items.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

using namespace cli;

TEST(CliPaths, ComputerComesFromTheItem)
{
    const std::pair<const char *, const char *> cases[] = {
        {"\\\\PC1\\share\\docs", "PC1"},
        {"\\\\PC1", "PC1"},
        {"\\\\PC1\\", "PC1"},
        {"\\\\\\share", ""},
        {"smb://PC1/share/docs", "PC1"},
        {"SMB://PC1/share", "PC1"},
        {"smb://PC1", "PC1"},
        {"smb://me@PC1:445/share/x", "PC1"},
        {"\\single\\backslash", "本地電腦"},
        {"C:\\dl\\a.txt", "本地電腦"},
        {"/home/me/a.txt", "本地電腦"},
    };
    for (const auto &[path, computer] : cases)
        EXPECT_EQ(ComputerFromPath(path), computer) << path;
}

TEST(CliPaths, ArgumentsBecomeItemsAsADropGivesThem)
{
    const std::string cwd = std::filesystem::current_path().string();
    const std::pair<std::string, std::string> cases[] = {
        {"\\\\PC1\\d\\a.txt", "\\\\PC1\\d\\a.txt"},
        {"smb://PC1/share/my%20docs/", "\\\\pc1\\share\\my docs"},
        {"smb://PC1/share/100%", "\\\\pc1\\share\\100%"},
        {"smb://PC1/share/%E5%A0%B1", "\\\\pc1\\share\\報"},
        {"smb://me@PC1:445/share/x", "\\\\pc1\\share\\x"},
        {"smb://nas/share/a%20", "\\\\nas\\share\\a "},
        {"file://nas/share/x", "\\\\nas\\share\\x"},
        {"file:///home/me/a%20b", "/home/me/a b"},
        {"file://localhost/srv/x", "/srv/x"},
        {"/srv/../srv/./data/", "/srv/data"},
        {"rel/a.txt", cwd + "/rel/a.txt"},
    };
    for (const auto &[argument, item] : cases)
        EXPECT_EQ(ItemFromArgument(argument), item) << argument;
}

// The same text gives the same item on the command line as dropped on the window.
TEST(CliPaths, UrlsBecomeTheItemsADropMakesOfThem)
{
    const char *urls[] = {
        "smb://PC1/share/docs",
        "smb://me@PC1:445/share/x",
        "smb://DOMAIN;me:secret@nas/share/a%20b/",
        "smb://nas/share/a%20",
        "smb://nas/share/%E5%A0%B1%E5%91%8A",
        "file://nas/share/x",
        "file:///home/me/a%20b",
        "file://localhost/srv/x",
    };
    for (const char *url : urls) {
        QMimeData mime;
        mime.setUrls({QUrl(QString::fromUtf8(url))});
        const QStringList dropped = DroppedPaths(mime);
        ASSERT_EQ(dropped.size(), 1) << url;
        EXPECT_EQ(ItemFromArgument(url), dropped.front().toStdString()) << url;
    }
}

TEST(CliJson, StringsAreEscaped)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"quote \" backslash \\", "\"quote \\\" backslash \\\\\""},
        {"line\nfeed\ttab\r\b\f", "\"line\\nfeed\\ttab\\r\\b\\f\""},
        {std::string("nul\0x\x1F", 6), "\"nul\\u0000x\\u001f\""},
        {"本地電腦 😀", "\"本地電腦 😀\""},
        {"raw \xE9 byte", "\"raw \xEF\xBF\xBD byte\""},
    };
    for (const auto &[text, quoted] : cases)
        EXPECT_EQ(JsonQuoted(text), quoted) << text;
}

TEST(CliJson, WriterPairsKeysAndCommas)
{
    JsonWriter json;
    json.beginObject();
    json.key("a");
    json.beginArray();
    json.endArray();
    json.key("b");
    json.beginArray();
    json.intValue(1);
    json.stringValue("x");
    json.endArray();
    json.endObject();
    EXPECT_EQ(json.text(), "{\n  \"a\": [],\n  \"b\": [\n    1,\n    \"x\"\n  ]\n}\n");
}
