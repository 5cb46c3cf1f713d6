/*
 * Drives the download dialog and its variant for the defaults the way a user does, with typed keys
 * and clicks on controls found by their ids. The choices start from
 * ProgramOptions.defaultSettings; OK checks the folder and hands the values on to the job or, in
 * the defaults dialog, to the stored defaults, while Cancel changes neither. Message boxes are
 * answered from a queue filled before the click that needs it, and what they asked is read back
 * afterwards. The options are global, so the fixture resets them around each test, and the tests
 * set them before building a dialog.
 */
#include "core/job.h"
#include "tests/gui/gui_fixture.h"
#include "tests/gui/modal.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/test_env.h"
#include "ui/dialogs/download_dlg.h"
#include "ui/dialogs/message_box.h"
#include "ui/widgets/favorite_tree.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <filesystem>

namespace {

using guitest::child;
using guitest::withModal;
using Answer = CMessageBox::Answer;
namespace fs = std::filesystem;

const QString kQuestion = QStringLiteral("輸入資料夾不存在,要新增?");
const QString kFailed = QStringLiteral("新增資料夾失敗,請檢查輸入路徑");

QString qpath(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

// One value per choice box, 1 for checked and 0 for not. The first three form one exclusive group
// and the last two another, so {0, 0, 1, 0, 1} reads as ask and abandon.
struct Choices {
    int resume, overwrite, ask, wait, abandon;
    bool operator==(const Choices &) const = default;
};

Choices membersOf(const CDownloadDlg &dlg)
{
    return {dlg.m_nResume, dlg.m_nOverwrite, dlg.m_nAsk, dlg.m_nWaitOnError, dlg.m_nAbandonOnError};
}

// The ids must stay in the order of the fields in Choices, because the result is filled by
// position; a swap would compile and compare the wrong boxes.
Choices boxesOf(QWidget &dlg)
{
    auto on = [&](const char *id) {
        return child<QCheckBox>(dlg, id)->isChecked() ? 1 : 0;
    };
    return {on("1033"), on("1034"), on("1035"), on("1039"), on("1041")};
}

// Selecting and deleting first makes the text replace what the box held, and real key events let
// the dialog see an edit as if the user had made it. An empty text just clears the box.
void typeFolder(QWidget &dlg, const QString &text)
{
    auto *box = child<QLineEdit>(dlg, "1042");
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// Looking the control up as QAbstractButton lets one helper serve push buttons and check boxes
// alike.
void click(QWidget &dlg, const char *id)
{
    child<QAbstractButton>(dlg, id)->click();
}

class DownloadDlgTest : public guitest::DialogTest {
protected:
    testsupport::TempDir temp;
};

TEST_F(DownloadDlgTest, ShowsTheNewJobPageWithoutADefaultButton)
{
    ProgramOptions.defaultSettings.m_strSaveFolder = "/srv/dl";
    CDownloadDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("新增下載內容"));
    auto *tab = child<QTabWidget>(dlg, "1027");
    ASSERT_EQ(tab->count(), 1);
    EXPECT_EQ(tab->tabText(0), QStringLiteral("下載設定"));
    EXPECT_EQ(child<QLineEdit>(dlg, "1042")->text(), QStringLiteral("/srv/dl"));
    EXPECT_EQ(boxesOf(dlg), (Choices{0, 0, 1, 0, 1}));
    // Qt makes a push button in a dialog an auto-default one unless told otherwise, and Enter
    // could then press it; both flags have to be off.
    for (QPushButton *button : dlg.findChildren<QPushButton *>()) {
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    }
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(DownloadDlgTest, ChoiceBoxesStayExclusiveAndReloadEveryControl)
{
    struct Case {
        const char *name;
        std::vector<const char *> clicks;
        Choices expected;
    };
    // Clicks are applied in order. In the last case overwrite clears ask, wait clears abandon, and
    // resume then clears overwrite but not wait, which leaves {1, 0, 0, 1, 0}.
    const Case cases[] = {
        {"resume clears the other two", {"1033"}, {1, 0, 0, 0, 1}},
        {"overwrite clicked twice stays checked", {"1034", "1034"}, {0, 1, 0, 0, 1}},
        {"checked ask clicked stays checked", {"1035"}, {0, 0, 1, 0, 1}},
        {"wait clears abandon", {"1039"}, {0, 0, 1, 1, 0}},
        {"abandon after wait", {"1039", "1041"}, {0, 0, 1, 0, 1}},
        {"groups are independent", {"1034", "1039", "1033"}, {1, 0, 0, 1, 0}},
    };
    for (const Case &c : cases) {
        ProgramOptions.defaultSettings.m_strSaveFolder = "/stored";
        CDownloadDlg dlg;
        dlg.show();
        typeFolder(dlg, QStringLiteral("/typed"));
        for (const char *id : c.clicks)
            QTest::mouseClick(child<QCheckBox>(dlg, id), Qt::LeftButton, {}, QPoint(6, 6));
        EXPECT_EQ(membersOf(dlg), c.expected) << c.name;
        EXPECT_EQ(boxesOf(dlg), c.expected) << c.name;
        // Text typed but not yet taken in gives way to the stored folder.
        EXPECT_EQ(child<QLineEdit>(dlg, "1042")->text(), QStringLiteral("/stored")) << c.name;
    }
}

TEST_F(DownloadDlgTest, FolderCheckOnOK)
{
    testsupport::writeFile(temp / "a-file", "x");
    fs::create_directory(temp / "exists");
    struct Case {
        const char *name;
        fs::path folder;
        std::vector<Answer> answers;
        std::vector<QString> asked; // texts of the boxes shown, in order
        bool accepted;
        bool isDirAfter;
    };
    // A missing folder brings up the question first. Cancel ends there; Ok tries to create the
    // folder, and if that fails a second box says so and the dialog stays open. For "no/child" the
    // parent is missing, so the expected texts are the question, then the failure.
    const Case cases[] = {
        {"existing folder", temp / "exists", {}, {}, true, true},
        {"missing folder, created", temp / "new", {Answer::Ok}, {kQuestion}, true, true},
        {"missing folder, declined", temp / "new2", {Answer::Cancel}, {kQuestion}, false, false},
        {"missing parent", temp / "no" / "child", {Answer::Ok}, {kQuestion, kFailed}, false, false},
        {"a file of that name", temp / "a-file", {Answer::Ok}, {kQuestion, kFailed}, false, false},
        {"empty box", {}, {Answer::Ok}, {kQuestion, kFailed}, false, false},
    };
    for (const Case &c : cases) {
        CDownloadDlg dlg;
        dlg.show();
        typeFolder(dlg, qpath(c.folder));
        // Queued before the click, because the question is asked while the click is being handled.
        for (Answer answer : c.answers)
            CMessageBox::setNextAnswer(answer);
        click(dlg, "IDOK");

        std::vector<QString> texts;
        for (const CMessageBox::Asked &asked : CMessageBox::takeAsked()) {
            texts.push_back(asked.text);
            const bool question = asked.text == kQuestion;
            EXPECT_EQ(asked.caption, question ? QStringLiteral("詢問") : QStringLiteral("訊息"));
            EXPECT_EQ(asked.icon, question ? CMessageBox::Icon::Question : CMessageBox::Icon::Stop);
            EXPECT_EQ(asked.buttons,
                      question ? CMessageBox::Buttons::OkCancel : CMessageBox::Buttons::Ok);
        }
        EXPECT_EQ(texts, c.asked) << c.name;
        EXPECT_EQ(dlg.isVisible(), !c.accepted) << c.name;
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted) << c.name;
        if (!c.folder.empty()) {
            EXPECT_EQ(fs::is_directory(c.folder), c.isDirAfter) << c.name;
        }
        // Only the last part of a path may be created: a failed "no/child" must not leave "no"
        // behind.
        EXPECT_FALSE(fs::exists(temp / "no")) << c.name;
        if (!c.accepted) { // the user's input stays for another try
            EXPECT_EQ(child<QLineEdit>(dlg, "1042")->text(), qpath(c.folder)) << c.name;
        }
    }
}

TEST_F(DownloadDlgTest, RelativeFolderIsMadeAbsoluteWhenAccepted)
{
    // The current directory belongs to the whole process. The destructor puts it back even when an
    // ASSERT leaves the test early, and before the fixture's temporary folder is destroyed.
    struct CurrentDir {
        QString saved = QDir::currentPath();
        ~CurrentDir() { QDir::setCurrent(saved); }
    } restore;
    ASSERT_TRUE(QDir::setCurrent(qpath(temp.path())));
    CDownloadDlg dlg;
    dlg.show();
    typeFolder(dlg, QStringLiteral("incoming"));
    CMessageBox::setNextAnswer(Answer::Ok);
    click(dlg, "IDOK");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const QString expected = QDir(qpath(temp.path())).absoluteFilePath(QStringLiteral("incoming"));
    EXPECT_EQ(dlg.m_strFolder, expected);
    EXPECT_TRUE(fs::is_directory(temp / "incoming"));
}

TEST_F(DownloadDlgTest, OkCopiesTheChoicesIntoTheJobAndMarksItWaiting)
{
    fs::create_directory(temp / "dl");
    ProgramOptions.defaultSettings.m_strSaveFolder = (temp / "dl").string();
    CJob job;
    job.setState(JS_FAILED);
    job.m_settings.m_bCancelled = 0;
    // RunDownloadDialog blocks while its dialog is open, so withModal takes two functions: the
    // first works on the open dialog, the second opens it and supplies the result.
    const bool ok = withModal(
        [](QDialog &dlg) {
            click(dlg, "1034");
            click(dlg, "1039");
            click(dlg, "IDOK");
        },
        [&] { return RunDownloadDialog(job, nullptr); });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(CMessageBox::takeAsked().isEmpty());
    EXPECT_EQ(job.m_settings.m_strSaveFolder, (temp / "dl").string());
    EXPECT_EQ(job.m_settings.m_bOverwrite, 1);
    EXPECT_EQ(job.m_settings.m_bAsk, 0);
    EXPECT_EQ(job.m_settings.m_bResume, 0);
    EXPECT_EQ(job.m_settings.m_bWaitOnError, 1);
    EXPECT_EQ(job.m_settings.m_bAbandonOnError, 0);
    EXPECT_EQ(job.state(), JS_WAITING);
    // The dialog changes the job, never the defaults.
    EXPECT_EQ(ProgramOptions.defaultSettings.m_bAsk, 1);
}

TEST_F(DownloadDlgTest, CancelLeavesTheJobUntouched)
{
    CJob job;
    // These values differ from the built-in ones, so a job overwritten with the defaults or with
    // the dialog's choices would show.
    job.m_settings.m_strSaveFolder = "/job/own";
    job.m_settings.m_bAsk = 0;
    job.m_settings.m_bResume = 1;
    job.setState(JS_PAUSED);
    const bool ok = withModal(
        [&](QDialog &dlg) {
            typeFolder(dlg, qpath(temp.path()));
            click(dlg, "1034");
            click(dlg, "IDCANCEL");
        },
        [&] { return RunDownloadDialog(job, nullptr); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(job.m_settings.m_strSaveFolder, "/job/own");
    EXPECT_EQ(job.m_settings.m_bResume, 1);
    EXPECT_EQ(job.m_settings.m_bOverwrite, 0);
    EXPECT_EQ(job.state(), JS_PAUSED);
}

TEST_F(DownloadDlgTest, EscapeCancels)
{
    CJob job;
    const bool ok =
        withModal([](QDialog &dlg) { QTest::keyClick(dlg.focusWidget(), Qt::Key_Escape); },
                  [&] { return RunDownloadDialog(job, nullptr); });
    EXPECT_FALSE(ok);
}

TEST_F(DownloadDlgTest, SaveAsDefaultThenCancelKeepsTheStoredDefaults)
{
    // The tree has to exist before the defaults are stored, as the test expects that step to
    // refresh it.
    CFavoriteTree tree;
    CJob job;
    const bool ok = withModal(
        [&](QDialog &dlg) {
            QSignalSpy stored(&dlg, SIGNAL(defaultsStored()));
            click(dlg, "1033");
            click(dlg, "1039");
            // The folder is typed after the choices, since a click on a choice box would put the
            // old folder text back.
            typeFolder(dlg, QStringLiteral("/not/yet/made"));
            click(dlg, "1040");
            EXPECT_EQ(stored.count(), 1);
            EXPECT_TRUE(dlg.isVisible());
            click(dlg, "IDCANCEL");
        },
        [&] { return RunDownloadDialog(job, nullptr); });
    EXPECT_FALSE(ok);
    const CDLValue &defaults = ProgramOptions.defaultSettings;
    EXPECT_EQ(defaults.m_strSaveFolder, "/not/yet/made");
    EXPECT_EQ((Choices{defaults.m_bResume, defaults.m_bOverwrite, defaults.m_bAsk,
                       defaults.m_bWaitOnError, defaults.m_bAbandonOnError}),
              (Choices{1, 0, 0, 1, 0}));
    EXPECT_TRUE(CMessageBox::takeAsked().isEmpty()); // the folder is not examined
    EXPECT_FALSE(fs::exists("/not/yet/made"));
    EXPECT_EQ(job.m_settings.m_strSaveFolder, "");

    // The tree shows the stored values at once: resume and wait checked, the folder text.
    const auto *saveFolder = tree.topLevelItem(0)->child(0)->child(3);
    EXPECT_EQ(saveFolder->child(0)->text(0), QStringLiteral("/not/yet/made"));
    // Below the transfer settings, child 0 is the same-file heading and its rows are overwrite,
    // ask and resume; row 2 is therefore resume.
    const auto *sameFile = tree.topLevelItem(0)->child(0)->child(2)->child(0);
    EXPECT_EQ(sameFile->child(2)->data(0, CFavoriteTree::IconIdRole).toInt(), 171); // 續傳
    EXPECT_EQ(sameFile->child(1)->data(0, CFavoriteTree::IconIdRole).toInt(), 172); // 詢問
}

TEST_F(DownloadDlgTest, BrowseFillsTheFolderBoxUnlessCancelled)
{
    struct Case {
        QString chosen;
        QString shown;
    };
    // A null string from the browser means it was cancelled, and the stored folder must stay.
    const Case cases[] = {{QStringLiteral("/picked/dir"), QStringLiteral("/picked/dir")},
                          {QString(), QStringLiteral("/stored")}};
    for (const Case &c : cases) {
        QString askedTitle;
        CDownloadDlg::setFolderBrowser([&](QWidget *, const QString &title, const QString &) {
            askedTitle = title;
            return c.chosen;
        });
        ProgramOptions.defaultSettings.m_strSaveFolder = "/stored";
        CDownloadDlg dlg;
        click(dlg, "1036");
        EXPECT_EQ(askedTitle, QStringLiteral("選擇工作儲存目錄"));
        EXPECT_EQ(child<QLineEdit>(dlg, "1042")->text(), c.shown);
        EXPECT_EQ(dlg.m_strFolder, c.shown);
    }
    // The replacement browser refers to locals of the loop that no longer exist, so it must not
    // stay installed.
    CDownloadDlg::setFolderBrowser(nullptr);
}

TEST_F(DownloadDlgTest, DefaultsDialogStoresOnOkOnly)
{
    fs::create_directory(temp / "dl");
    CFavoriteTree tree;
    {
        CDefaultDownloadDlg dlg;
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("預設下載內容"));
        dlg.show();
        // Checked after show(), because a child of a window not yet shown reports itself invisible
        // in any case.
        EXPECT_FALSE(child<QPushButton>(dlg, "1040")->isVisible());
        EXPECT_FALSE(child<QPushButton>(dlg, "1040")->isEnabled());
        typeFolder(dlg, qpath(temp / "dl"));
        click(dlg, "1034");
        click(dlg, "IDCANCEL");
    }
    EXPECT_EQ(ProgramOptions.defaultSettings.m_strSaveFolder, "");
    EXPECT_EQ(ProgramOptions.defaultSettings.m_bAsk, 1);

    {
        CDefaultDownloadDlg dlg;
        dlg.show();
        // The parent is missing too, so even after the Ok the folder can't be made; the dialog
        // stays open and the same one is used for the second try.
        typeFolder(dlg, qpath(temp / "missing" / "child"));
        CMessageBox::setNextAnswer(Answer::Ok);
        click(dlg, "IDOK");
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(ProgramOptions.defaultSettings.m_strSaveFolder, "");

        typeFolder(dlg, qpath(temp / "dl"));
        click(dlg, "1034");
        // Typed a second time because the click on 1034 put the stored folder, still empty, back
        // into the box.
        typeFolder(dlg, qpath(temp / "dl"));
        click(dlg, "IDOK");
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(ProgramOptions.defaultSettings.m_strSaveFolder, (temp / "dl").string());
    EXPECT_EQ(ProgramOptions.defaultSettings.m_bOverwrite, 1);
    EXPECT_EQ(ProgramOptions.defaultSettings.m_bAsk, 0);
    const auto *saveFolder = tree.topLevelItem(0)->child(0)->child(3);
    EXPECT_EQ(saveFolder->child(0)->text(0), qpath(temp / "dl"));
}

} // namespace
