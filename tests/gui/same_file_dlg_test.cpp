/*
 * Drives the same-file prompt through its real widgets and checks what RunSameFileDialog returns.
 * withModal opens the prompt and runs a lambda that presses buttons, ticks the box or sends keys;
 * the answer then holds a choice number and the state of the tick box. The choices expected here
 * are 0 for resume, 1 for overwrite, 2 for cancel and 3 for a prompt dismissed from the keyboard.
 */
#include "tests/gui/gui_fixture.h"
#include "tests/gui/modal.h"
#include "tests/support/qstring_printer.h"
#include "ui/dialogs/same_file_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using guitest::child;
using guitest::withModal;

void press(QWidget &dlg, const char *id)
{
    child<QAbstractButton>(dlg, id)->click();
}
void tick(QWidget &dlg)
{
    // Without a position the click would go to the widget's centre, which can miss the part that
    // toggles when the box is wider than its text. The point (6, 6) aims at the indicator on the
    // left.
    QTest::mouseClick(child<QCheckBox>(dlg, "1031"), Qt::LeftButton, {}, QPoint(6, 6));
}

// Adds nothing to DialogTest except a suite name for these tests.
class SameFileDlgTest : public guitest::DialogTest {};

TEST_F(SameFileDlgTest, FreshPromptShowsTheFileAndFocusesResume)
{
    withModal(
        [](QDialog &dlg) {
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("report.doc"));
            const QStringList texts = [&] {
                QStringList all;
                for (const QLabel *label : dlg.findChildren<QLabel *>())
                    all << label->text();
                return all;
            }();
            EXPECT_TRUE(texts.contains(QStringLiteral("儲存資料夾中有相同的檔案")));
            EXPECT_EQ(child<QPushButton>(dlg, "1030")->text(), QStringLiteral("接續"));
            EXPECT_EQ(child<QPushButton>(dlg, "1033")->text(), QStringLiteral("覆蓋"));
            EXPECT_EQ(child<QPushButton>(dlg, "1034")->text(), QStringLiteral("取消"));
            EXPECT_EQ(child<QCheckBox>(dlg, "1031")->text(), QStringLiteral("設為此工作的預設值"));
            EXPECT_FALSE(child<QCheckBox>(dlg, "1031")->isChecked());
            EXPECT_EQ(dlg.focusWidget(), child<QWidget>(dlg, "1030"));
            EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
            // A default button would also take an Enter pressed on the tick box, and the next test
            // expects that key to dismiss the prompt instead.
            for (QPushButton *button : dlg.findChildren<QPushButton *>())
                EXPECT_FALSE(button->isDefault());
            press(dlg, "1034");
        },
        [] { return RunSameFileDialog(QStringLiteral("report.doc"), nullptr); });
}

TEST_F(SameFileDlgTest, AnswersAsTheUserGivesThem)
{
    struct Case {
        // Printed with a failed check, since the cases share the same two EXPECT lines.
        const char *name;
        std::function<void(QDialog &)> act;
        int choice;
        bool jobDefault;
    };
    const Case cases[] = {
        {"resume", [](QDialog &d) { press(d, "1030"); }, 0, false},
        {"overwrite, ticked",
         [](QDialog &d) {
             tick(d);
             press(d, "1033");
         },
         1, true},
        {"cancel", [](QDialog &d) { press(d, "1034"); }, 2, false},
        {"cancel, ticked",
         [](QDialog &d) {
             tick(d);
             press(d, "1034");
         },
         2, true},
        {"resume, ticked then cleared",
         [](QDialog &d) {
             // Two clicks leave the box clear again, so jobDefault has to follow its state at
             // closing and not the fact that it was once ticked.
             tick(d);
             tick(d);
             press(d, "1030");
         },
         0, false},
        {"Enter at once answers resume",
         [](QDialog &d) { QTest::keyClick(d.focusWidget(), Qt::Key_Return); }, 0, false},
        {"Escape dismisses", [](QDialog &d) { QTest::keyClick(d.focusWidget(), Qt::Key_Escape); },
         3, false},
        {"Escape after ticking keeps the tick",
         [](QDialog &d) {
             tick(d);
             QTest::keyClick(d.focusWidget(), Qt::Key_Escape);
         },
         3, true},
        {"Enter on the check box dismisses",
         [](QDialog &d) {
             auto *box = child<QCheckBox>(d, "1031");
             box->setFocus();
             // Space ticks the focused box, which accounts for the expected true; the keypad Enter
             // after it ends the prompt with 3, not with a button's answer.
             QTest::keyClick(box, Qt::Key_Space);
             QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
         },
         3, true},
        {"Tab to overwrite and Enter",
         [](QDialog &d) {
             // Resume has the focus at the start, so a single Tab must land on overwrite. The case
             // pins down the tab order as well as the answer 1.
             QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
             QTest::keyClick(d.focusWidget(), Qt::Key_Return);
         },
         1, false},
    };
    for (const Case &c : cases) {
        const SameFileAnswer answer =
            withModal(c.act, [] { return RunSameFileDialog(QStringLiteral("a.bin"), nullptr); });
        EXPECT_EQ(answer.choice, c.choice) << c.name;
        EXPECT_EQ(answer.jobDefault, c.jobDefault) << c.name;
    }
}

} // namespace
