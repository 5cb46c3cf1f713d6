/*
 * Drives the job list dialog through its controls and checks which items are left in the list
 * afterwards. The dialog takes the items out of the list it is given while it is open and puts
 * them back when it ends: the checked ones after OK, the whole list after Cancel, Escape or
 * destruction without an answer. withModal() gets two functions, one that acts on the open dialog
 * and one that opens it and blocks until it is answered.
 */
#include "core/job.h"
#include "tests/gui/gui_fixture.h"
#include "tests/gui/modal.h"
#include "tests/support/qstring_printer.h"
#include "ui/dialogs/job_list_dlg.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

using guitest::child;
using guitest::withModal;
using Items = std::deque<std::string>;

// Buttons are found by their control id. "IDOK" and "IDCANCEL" end the dialog, "4" unchecks every
// row and "3" checks every row.
void press(QWidget &dlg, const char *id)
{
    child<QAbstractButton>(dlg, id)->click();
}

// Toggles a row's check box from the keyboard, as a user would.
void toggleRow(QWidget &dlg, int row)
{
    auto *list = child<QTreeWidget>(dlg, "1016");
    // The space key acts on the current row of the widget it is sent to, so focus and current item
    // are set before the key.
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(row));
    QTest::keyClick(list, Qt::Key_Space);
}

QStringList rowTexts(QWidget &dlg)
{
    auto *list = child<QTreeWidget>(dlg, "1016");
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        texts << list->topLevelItem(row)->text(0);
    return texts;
}

class JobListDlgTest : public guitest::DialogTest {};

TEST_F(JobListDlgTest, ShowsEveryItemCheckedWhileTheJobHoldsNone)
{
    CJob job;
    job.m_listItems = {"\\\\PC1\\s\\C", "\\\\PC1\\s\\B", "\\\\PC1\\s\\A"};
    withModal(
        [&](QDialog &dlg) {
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("工作清單編輯方塊"));
            // Code that looks at the job while the dialog is open finds no items in it.
            EXPECT_TRUE(job.m_listItems.empty());
            auto *list = child<QTreeWidget>(dlg, "1016");
            EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("工作標題"));
            EXPECT_EQ(list->columnWidth(0), 600);
            EXPECT_EQ(rowTexts(dlg),
                      (QStringList{QStringLiteral("\\\\PC1\\s\\C"), QStringLiteral("\\\\PC1\\s\\B"),
                                   QStringLiteral("\\\\PC1\\s\\A")}));
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                EXPECT_EQ(list->topLevelItem(row)->checkState(0), Qt::Checked);
                EXPECT_FALSE(list->topLevelItem(row)->flags() & Qt::ItemIsEditable);
                EXPECT_FALSE(list->topLevelItem(row)->icon(0).isNull());
            }
            // The focus starts on Cancel, and no push button is marked as default, so OK has to be
            // chosen on purpose.
            EXPECT_EQ(dlg.focusWidget(), child<QWidget>(dlg, "IDCANCEL"));
            for (QPushButton *button : dlg.findChildren<QPushButton *>())
                EXPECT_FALSE(button->isDefault());
            press(dlg, "IDOK");
        },
        [&] {
            RunJobListDialog(job, nullptr);
            return 0;
        });
    EXPECT_EQ(job.m_listItems, (Items{"\\\\PC1\\s\\C", "\\\\PC1\\s\\B", "\\\\PC1\\s\\A"}));
}

// Each case starts with the items a to d checked, makes its edit, presses one button and compares
// what the job then holds.
TEST_F(JobListDlgTest, EditsEndAsTheButtonSays)
{
    struct Case {
        const char *name;
        std::function<void(QDialog &)> edit;
        const char *button;
        Items expected;
    };
    const Items all{"a", "b", "c", "d"};
    const Case cases[] = {
        {"OK keeps every checked item in order", [](QDialog &) {}, "IDOK", all},
        {"OK drops the unchecked",
         [](QDialog &d) {
             // Rows 1 and 3 are b and d, so a and c remain, in their old order.
             toggleRow(d, 1);
             toggleRow(d, 3);
         },
         "IDOK",
         {"a", "c"}},
        {"select none, check one, OK",
         [](QDialog &d) {
             press(d, "4");
             toggleRow(d, 2);
         },
         "IDOK",
         {"c"}},
        {"select none and OK empties the job", [](QDialog &d) { press(d, "4"); }, "IDOK", {}},
        {"select none then select all",
         [](QDialog &d) {
             press(d, "4");
             press(d, "3");
         },
         "IDOK", all},
        {"Cancel after any checking restores the list",
         [](QDialog &d) {
             // Leaves row 3 as the one checked row, since the two toggles of row 0 cancel out. OK
             // would keep d alone, so getting four items back shows that Cancel ignores the marks.
             press(d, "4");
             toggleRow(d, 0);
             toggleRow(d, 0);
             toggleRow(d, 3);
         },
         "IDCANCEL", all},
    };
    for (const Case &c : cases) {
        CJob job;
        job.m_listItems = all;
        withModal(
            [&](QDialog &dlg) {
                c.edit(dlg);
                press(dlg, c.button);
            },
            [&] {
                RunJobListDialog(job, nullptr);
                return 0;
            });
        EXPECT_EQ(job.m_listItems, c.expected) << c.name;
    }
}

TEST_F(JobListDlgTest, EscapeRestoresTheList)
{
    Items items{"x", "y"};
    withModal(
        [](QDialog &dlg) {
            toggleRow(dlg, 0);
            // After toggleRow() the focus is on the list, so the key has to get from there to the
            // dialog to close it.
            QTest::keyClick(dlg.focusWidget(), Qt::Key_Escape);
        },
        [&] {
            CJobListDlg dlg(items, nullptr);
            return dlg.exec();
        });
    EXPECT_EQ(items, (Items{"x", "y"}));
}

TEST_F(JobListDlgTest, ADialogDestroyedWithoutAnAnswerLosesNothing)
{
    Items items{"x", "y"};
    {
        // The constructor alone empties the list. The dialog is not run here, so the items can
        // only come back through the destructor at the end of this block.
        CJobListDlg dlg(items, nullptr);
        EXPECT_TRUE(items.empty());
    }
    EXPECT_EQ(items, (Items{"x", "y"}));
}

} // namespace
