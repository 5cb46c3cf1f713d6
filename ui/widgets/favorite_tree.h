#pragma once

#include <QTreeWidget>

// The left pane: the program options and the default download settings as a read-only,
// fully expanded tree with a check-mark or cross icon for each yes/no value. It edits
// nothing; whatever changes an option calls RebuildSettingsTree afterwards.
class CFavoriteTree final : public QTreeWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CFavoriteTree)
public:
    // Each node's icon resource id, for tests and the accessibility of the icons.
    static constexpr int IconIdRole = Qt::UserRole + 1;

    // Builds the tree and becomes the program's settings tree (the one that
    // RebuildSettingsTree refreshes) until it is destroyed.
    explicit CFavoriteTree(QWidget *parent = nullptr);
    ~CFavoriteTree() override;

    // Discards every node and builds all sixteen again from ProgramOptions, expanded.
    void Rebuild();
    void ExpandAll();

    // Wide enough for the longest label, with its icon and indentation, at the font in use.
    QSize sizeHint() const override;

    // The program's settings tree, or null before the main window made one.
    static CFavoriteTree *settingsTree();
    // Rebuilds the program's settings tree, if there is one.
    static void RebuildSettingsTree();

private:
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &text, int iconIndex);
    QTreeWidgetItem *addFlag(QTreeWidgetItem *parent, const QString &text, int flag);
    void ExpandBranch(QTreeWidgetItem *item);
};
