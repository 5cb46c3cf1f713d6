/*
 * Turns the settings tree into a flat list of rows and compares it with the list expected for
 * given option values. The options are global, and the tree picks them up when it is built or when
 * RebuildSettingsTree is called, so a test changes them first and rebuilds after. That call takes
 * no tree: it works on the one that settingsTree() reports, or on none.
 */
#include "core/program_options.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/qstring_printer.h"
#include "ui/widgets/favorite_tree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Node {
    int depth;
    QString text;
    int icon;
    bool operator==(const Node &) const = default;
};

// GoogleTest uses this operator to print the rows when two lists differ.
std::ostream &operator<<(std::ostream &out, const Node &node)
{
    return out << node.depth << " " << node.text.toStdString() << " " << node.icon;
}

// Adds a row before its children, and those in order, so depth plus position is enough to tell the
// shape of the tree. Each row must also carry an icon.
void collect(const QTreeWidgetItem *item, int depth, std::vector<Node> &out)
{
    out.push_back({depth, item->text(0), item->data(0, CFavoriteTree::IconIdRole).toInt()});
    EXPECT_FALSE(item->icon(0).isNull()) << item->text(0).toStdString();
    for (int i = 0; i < item->childCount(); ++i)
        collect(item->child(i), depth + 1, out);
}

std::vector<Node> nodesOf(const CFavoriteTree &tree)
{
    std::vector<Node> nodes;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        collect(tree.topLevelItem(i), 0, nodes);
    return nodes;
}

// A row without children counts as expanded, whatever its own flag says.
bool everyBranchExpanded(const QTreeWidgetItem *item)
{
    if (item->childCount() > 0 && !item->isExpanded())
        return false;
    for (int i = 0; i < item->childCount(); ++i)
        if (!everyBranchExpanded(item->child(i)))
            return false;
    return true;
}

constexpr int kOn = 171;
constexpr int kOff = 172;

// The sixteen nodes in order; the values that vary are passed in.
std::vector<Node> expectedNodes(bool drop, bool shutdown, int overwrite, int ask, int resume,
                                int abandon, int wait, const QString &folder)
{
    // A switch at 1 or true gives 171, and at 0 or false 172.
    auto flag = [](int on) {
        return on ? kOn : kOff;
    };
    auto yesNo = [](bool on) {
        return on ? QStringLiteral("是") : QStringLiteral("否");
    };
    return {
        {0, QStringLiteral("霞舟 0.1"), 129},
        {1, QStringLiteral("設定變數"), 169},
        {2, QStringLiteral("拖放視窗"), 170},
        {3, yesNo(drop), flag(drop)},
        {2, QStringLiteral("自動關機(此選項Windows NT不支援)"), 173},
        {3, yesNo(shutdown), flag(shutdown)},
        {2, QStringLiteral("傳輸相關設定"), 176},
        {3, QStringLiteral("遇有相同檔案"), 175},
        {4, QStringLiteral("覆寫"), flag(overwrite)},
        {4, QStringLiteral("詢問"), flag(ask)},
        {4, QStringLiteral("續傳"), flag(resume)},
        {3, QStringLiteral("傳送失誤時"), 151},
        {4, QStringLiteral("放棄工作"), flag(abandon)},
        {4, QStringLiteral("等待重新排程"), flag(wait)},
        {2, QStringLiteral("預設下載儲存路徑"), 149},
        {3, folder, 140},
    };
}

class FavoriteTreeTest : public guitest::DialogTest {};

TEST_F(FavoriteTreeTest, BuiltInDefaults)
{
    CFavoriteTree tree;
    // The arguments stand for drop window on, shutdown off, ask among the same-file choices,
    // abandon among the error choices, and no folder yet.
    EXPECT_EQ(nodesOf(tree), expectedNodes(true, false, 0, 1, 0, 1, 0, QString()));
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_TRUE(everyBranchExpanded(tree.topLevelItem(0)));
    EXPECT_EQ(tree.editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(FavoriteTreeTest, RebuildShowsChangedOptionsAndUndoesCollapse)
{
    CFavoriteTree tree;
    // The rebuild has to open this branch again, not restore the state it was in.
    tree.topLevelItem(0)->child(0)->setExpanded(false);
    ProgramOptions.autoShutdown = 1;
    ProgramOptions.dropWindow = 0;
    CDLValue &defaults = ProgramOptions.defaultSettings;
    defaults.m_bAsk = 0;
    defaults.m_bResume = 1;
    defaults.m_bAbandonOnError = 0;
    defaults.m_bWaitOnError = 1;
    defaults.m_strSaveFolder = "/srv/下載";
    CFavoriteTree::RebuildSettingsTree();
    EXPECT_EQ(nodesOf(tree),
              expectedNodes(false, true, 0, 0, 1, 0, 1, QStringLiteral("/srv/下載")));
    EXPECT_TRUE(everyBranchExpanded(tree.topLevelItem(0)));
}

TEST_F(FavoriteTreeTest, OnlyTheLivingTreeIsRebuilt)
{
    {
        CFavoriteTree gone;
        EXPECT_EQ(CFavoriteTree::settingsTree(), &gone);
    }
    // The tree's end must have cleared the shared pointer; otherwise the rebuild below would work
    // on a destroyed widget.
    EXPECT_EQ(CFavoriteTree::settingsTree(), nullptr);
    CFavoriteTree::RebuildSettingsTree(); // nothing to rebuild, nothing touched
}

} // namespace
