#pragma once

class QAction;
class QMainWindow;
class QToolBar;

// The main frame's menu bar, toolbar and status bar. Every command is one QAction whose
// objectName is its command id, with its prompt as status tip and its tooltip; the menu
// and the toolbar share it, so a check mark and a pressed button are one state.
struct FrameCommands {
    QAction *exit = nullptr;          // 57665
    QAction *viewToolbar = nullptr;   // 59392
    QAction *viewStatusBar = nullptr; // 59393
    QAction *dropWindow = nullptr;    // 32775
    QAction *autoShutdown = nullptr;  // 32773
    QAction *options = nullptr;       // 32774
    QAction *about = nullptr;         // 57664
    QAction *mailAuthor = nullptr;    // 32777
    QAction *updateSite = nullptr;    // 32778
    QToolBar *toolBar = nullptr;
};

// Builds the four menus, the toolbar (fixed at the top, not movable) and the status bar
// with its idle text, and wires the two view commands. The other commands are left to the
// frame.
FrameCommands BuildFrameCommands(QMainWindow &frame);
