/*
 * Renders ProgramOptions as a tree of labelled icons. Rebuild throws the old nodes away and
 * creates new ones through addNode and addFlag, then expands them, so the tree is a snapshot that
 * goes stale until the next rebuild. A file-wide pointer remembers the most recently constructed
 * tree, which lets code without a reference to the widget refresh it through RebuildSettingsTree.
 * The pointer has no lock, and like other widget code this belongs on the UI thread.
 */
#include "ui/widgets/favorite_tree.h"

#include "core/program_options.h"
#include "res/icons.h"
#include "res/resource_ids.h"
#include "ui/models/texts.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>

namespace {

CFavoriteTree *g_settingsTree = nullptr;

// Node icons by index; the off and on icons are adjacent so that a 0/1 flag picks
// kOff + flag.
constexpr int kNodeIcons[] = {res::IDI_DROP,      res::IDI_SETTINGS, res::IDI_DROP_WINDOW,
                              res::IDI_OFF,       res::IDI_ON,       res::IDI_SHUTDOWN,
                              res::IDI_SAME_FILE, res::IDI_TRANSFER, res::IDI_LOG_ALERT,
                              res::IDI_FOLDER,    res::IDI_LOG_STEP};
// Values are indexes into kNodeIcons, so both lists need the same order and length: kOff is 3 and
// selects IDI_OFF, kOn is 4 and selects IDI_ON.
enum NodeIcon {
    kRoot,
    kSettings,
    kDropWindow,
    kOff,
    kOn,
    kShutdown,
    kSameFile,
    kTransfer,
    kOnError,
    kFolder,
    kSaveFolder
};

} // namespace

CFavoriteTree::CFavoriteTree(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    header()->hide();
    // Long texts scroll sideways in the narrow pane instead of being cut short.
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // A stretched last section would tie the only column to the pane's width and override the
    // resize mode set above.
    header()->setStretchLastSection(false);
    setRootIsDecorated(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
    g_settingsTree = this;
    Rebuild();
}

CFavoriteTree::~CFavoriteTree()
{
    // A tree created later may have taken over the pointer; destroying the older one must not
    // unregister it.
    if (g_settingsTree == this)
        g_settingsTree = nullptr;
}

CFavoriteTree *CFavoriteTree::settingsTree()
{
    return g_settingsTree;
}

void CFavoriteTree::RebuildSettingsTree()
{
    if (g_settingsTree)
        g_settingsTree->Rebuild();
}

void CFavoriteTree::Rebuild()
{
    // Deletes the items, so no QTreeWidgetItem pointer may be kept across a rebuild.
    clear();
    const auto &options = ProgramOptions;
    const CDLValue &defaults = options.defaultSettings;

    auto *root = addNode(nullptr, texts::treeRoot(), kRoot);
    auto *settings = addNode(root, texts::treeSettings(), kSettings);
    auto *dropWindow = addNode(settings, texts::treeDropWindow(), kDropWindow);
    // Any nonzero option counts as yes here, unlike in addFlag: a stored 2 shows as yes for this
    // option but as off for a download flag.
    const bool dropOn = options.dropWindow != 0;
    addNode(dropWindow, dropOn ? texts::treeYes() : texts::treeNo(), dropOn ? kOn : kOff);
    auto *shutdown = addNode(settings, texts::treeAutoShutdown(), kShutdown);
    const bool shutdownOn = options.autoShutdown != 0;
    addNode(shutdown, shutdownOn ? texts::treeYes() : texts::treeNo(), shutdownOn ? kOn : kOff);

    auto *transfer = addNode(settings, texts::treeTransfer(), kTransfer);
    auto *sameFile = addNode(transfer, texts::treeSameFile(), kSameFile);
    addFlag(sameFile, texts::treeOverwrite(), defaults.m_bOverwrite);
    addFlag(sameFile, texts::treeAsk(), defaults.m_bAsk);
    addFlag(sameFile, texts::treeResume(), defaults.m_bResume);
    auto *onError = addNode(transfer, texts::treeOnError(), kOnError);
    addFlag(onError, texts::treeAbandon(), defaults.m_bAbandonOnError);
    addFlag(onError, texts::treeWait(), defaults.m_bWaitOnError);

    auto *saveFolder = addNode(settings, texts::treeSaveFolder(), kSaveFolder);
    addNode(saveFolder, QString::fromStdString(defaults.m_strSaveFolder), kFolder);
    ExpandAll();
}

QTreeWidgetItem *CFavoriteTree::addNode(QTreeWidgetItem *parent, const QString &text, int iconIndex)
{
    // The constructor appends the item to its parent or to the tree, which then owns it. Creation
    // order is therefore display order.
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setIcon(0, res::icon(kNodeIcons[iconIndex]));
    item->setData(0, IconIdRole, kNodeIcons[iconIndex]);
    return item;
}

// A stored flag outside 0/1 shows as off rather than picking a neighbouring icon.
QTreeWidgetItem *CFavoriteTree::addFlag(QTreeWidgetItem *parent, const QString &text, int flag)
{
    return addNode(parent, text, flag == 1 ? kOn : kOff);
}

QSize CFavoriteTree::sizeHint() const
{
    int widest = 0;
    // The iterator takes only a non-const tree, hence the cast; the loop just reads.
    for (QTreeWidgetItemIterator it(const_cast<CFavoriteTree *>(this)); *it; ++it) {
        int depth = rootIsDecorated() ? 1 : 0;
        for (const QTreeWidgetItem *up = (*it)->parent(); up; up = up->parent())
            ++depth;
        // The item's own hint leaves out the indentation, so it is added per level. The yes/no
        // node of the drop window has three ancestors: at 20 px per level, it needs 60 px plus its
        // hint.
        const int width = depth * indentation() + sizeHintForIndex(indexFromItem(*it)).width();
        widest = std::max(widest, width);
    }
    // Room for a vertical scroll bar too, should a short window need one.
    const int frame = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    return {widest + frame, QTreeWidget::sizeHint().height()};
}

void CFavoriteTree::ExpandAll()
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        ExpandBranch(topLevelItem(i));
}

void CFavoriteTree::ExpandBranch(QTreeWidgetItem *item)
{
    // Expansion is view state, so an item must already belong to the tree; Rebuild therefore
    // expands last.
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        ExpandBranch(item->child(i));
}
