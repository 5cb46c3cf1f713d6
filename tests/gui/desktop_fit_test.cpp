/*
 * Measures windows as they really open: the language of Qt's own texts, the room for captions and
 * labels, and the buttons on a dialog's frame. Two tests start the whole program first, the others
 * build only the box or dialogs they look at. A modal window blocks its caller, so a watch is set
 * up beforehand, copies what it needs into locals while the window is open and ends it; the checks
 * follow once the call has returned.
 */
#include "tests/gui/app_support.h"
#include "tests/gui/modal.h"
#include "ui/dialogs/download_dlg.h"
#include "ui/dialogs/same_file_dlg.h"
#include "ui/dialogs/shutdown_dlg.h"
#include "ui/widgets/favorite_tree.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>

namespace {

using guitest::AppTest;

// Gathers the texts of labels and buttons at any depth below the window, hidden ones included,
// since findChildren searches recursively and does not ask about visibility.
QStringList visibleTexts(QWidget &window)
{
    QStringList texts;
    for (QLabel *label : window.findChildren<QLabel *>())
        texts << label->text();
    for (QAbstractButton *button : window.findChildren<QAbstractButton *>())
        texts << button->text();
    return texts;
}

// Qt's own texts speak the program's language once the program has started: the folder
// browser of 瀏覽 and the context menu of a text box.
TEST_F(AppTest, QtsOwnTextsAreTraditionalChineseAndTheFolderBrowserPicksFolders)
{
    ASSERT_TRUE(start());
    QLineEdit box;
    std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
    QStringList menuTexts;
    for (QAction *action : menu->actions())
        menuTexts << action->text();
    for (const char *english : {"&Undo", "&Copy", "&Paste", "Select All"})
        EXPECT_FALSE(menuTexts.contains(QString::fromLatin1(english))) << english;

    CDownloadDlg dialog;
    QString startedAt;
    QStringList browserTexts;
    bool foldersOnly = false;
    // The watch must exist before the click below, which does not return until the browser closes;
    // it must also stay in a variable, as dropping it would stop its timer.
    const auto inspect = guitest::onNextModal([&](QDialog &browser) {
        if (auto *files = qobject_cast<QFileDialog *>(&browser)) {
            startedAt = files->directory().absolutePath();
            foldersOnly = files->fileMode() == QFileDialog::Directory
                          && files->testOption(QFileDialog::ShowDirsOnly);
            browserTexts = visibleTexts(browser);
        }
        // Rejecting whatever dialog came up, file browser or not, lets the click return; a wrong
        // kind then shows as foldersOnly staying false.
        browser.reject();
    });
    guitest::child<QPushButton>(dialog, "1036")->click();
    EXPECT_TRUE(foldersOnly);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    EXPECT_EQ(startedAt, QFileInfo(desktop).isDir() ? desktop : QDir::homePath());
    // An empty list would let the loop below pass without having compared anything.
    ASSERT_FALSE(browserTexts.isEmpty());
    for (const char *english : {"Look in:", "Directory:", "&Choose", "Cancel"})
        EXPECT_FALSE(browserTexts.contains(QString::fromLatin1(english)))
            << english << " in " << browserTexts.join('|').toStdString();
}

// The window manager's title bar needs room for its icon and buttons besides the caption:
// under openbox a 149 px box showed "Harbrook" as "H...", its bar taking about 130 px.
TEST(MessageBoxSize, ABoxWithAShortTextIsStillWideEnoughForItsCaption)
{
    // Outside test mode the warning opens a real box whose width can be measured.
    CMessageBox::setTestMode(false);
    int width = 0;
    const auto answer = guitest::onNextModal([&](QDialog &box) {
        width = box.width();
        box.accept();
    });
    CMessageBox::warning(nullptr, QStringLiteral("檔案格式錯誤."), QStringLiteral("Harbrook"));
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    EXPECT_GE(width, metrics.horizontalAdvance(QStringLiteral("Harbrook")) + 130);
}

TEST_F(AppTest, TheSettingsTreeOpensWideEnoughForItsLongestLabel)
{
    ASSERT_TRUE(start());
    CFavoriteTree *tree = CFavoriteTree::settingsTree();
    ASSERT_TRUE(tree);
    // The width counts only once the tree is on screen; the extra round of events after it lets
    // pending layout work finish before the scroll bar is read.
    ASSERT_TRUE(guitest::waitFor([tree] { return tree->isVisible() && tree->width() > 0; }));
    QApplication::processEvents();
    EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0)
        << "a label hides behind the scroll bar at width " << tree->width();
}

// Modal frames: no box to minimise or maximise them, and a fixed size; no close box where
// the dialog has no system menu.
TEST(DialogFrames, NoMinimiseOrMaximiseBoxAndACloseBoxOnlyWithASystemMenu)
{
    struct Case {
        const char *name;
        std::unique_ptr<QDialog> dialog;
        bool closeBox;
    };
    Case cases[] = {
        {"same-file question", std::make_unique<CSameFileDlg>(QStringLiteral("a.bin"), nullptr),
         false},
        {"download settings", std::make_unique<CDownloadDlg>(), false},
        {"countdown", std::make_unique<CShutdownDlg>(nullptr, std::chrono::seconds(10)), true},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.dialog->show();
        QApplication::processEvents();
        const Qt::WindowFlags flags = c.dialog->windowFlags();
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.closeBox);
        // Equal minimum and maximum sizes are what makes a window impossible to resize.
        EXPECT_EQ(c.dialog->minimumSize(), c.dialog->maximumSize());
        c.dialog->hide();
    }
}

} // namespace
