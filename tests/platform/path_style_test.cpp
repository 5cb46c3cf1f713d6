/*
 * Checks from a table that taking the last part of a path and joining a name to it both follow the
 * separator style of the path itself.
 */
#include "platform/path_style.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(PathStyleTest, SplitsAndJoinsInThePathsOwnStyle)
{
    struct Case {
        const char *path;
        const char *lastPart;
        const char *joined; // path joined with "x"
    };
    // A path that already ends in its separator gets no second one: "/home/u/docs/" joined with
    // "x" is "/home/u/docs/x".
    const Case cases[] = {
        {R"(\\SRV\share\dir\a.txt)", "a.txt", R"(\\SRV\share\dir\a.txt\x)"},
        {R"(\\SRV\share\docs\)", "", R"(\\SRV\share\docs\x)"},
        {R"(C:\)", "", R"(C:\x)"},
        {R"(D:\dl\report.doc)", "report.doc", R"(D:\dl\report.doc\x)"},
        {"/home/u/docs", "docs", "/home/u/docs/x"},
        {"/home/u/docs/", "", "/home/u/docs/x"},
        // A backslash is an ordinary character in a POSIX name.
        {R"(/srv/odd\name)", R"(odd\name)", R"(/srv/odd\name/x)"},
        {"plain", "plain", "plain/x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LastPart(c.path), c.lastPart);
        EXPECT_EQ(JoinPath(c.path, "x"), c.joined);
    }
}
