/*
 * Opens a real question box and checks that its buttons carry Chinese texts and that a click on Ok
 * comes back as the Ok answer.
 */
#include "tests/gui/modal.h"
#include "tests/support/qstring_printer.h"
#include "ui/dialogs/message_box.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace {

QStringList buttonTexts(QDialog &box)
{
    QStringList texts;
    for (QAbstractButton *button : box.findChildren<QAbstractButton *>())
        texts << button->text();
    // Sorting frees the comparison from the order of the child widgets; 取 (U+53D6) sorts before 確
    // (U+78BA), so 取消 comes first in the expected list.
    texts.sort();
    return texts;
}

// A real box, not the test seam: its buttons must not fall back to Qt's English texts.
TEST(MessageBox, ButtonsSpeakChinese)
{
    CMessageBox::setTestMode(false);
    QStringList seen;
    const auto answer = guitest::withModal(
        [&seen](QDialog &box) {
            // The texts are read before the click, because the click ends the box.
            seen = buttonTexts(box);
            qobject_cast<QMessageBox *>(&box)->button(QMessageBox::Ok)->click();
        },
        [] {
            return CMessageBox::question(nullptr, QStringLiteral("輸入資料夾不存在,要新增?"),
                                         QStringLiteral("詢問"));
        });
    EXPECT_EQ(answer, CMessageBox::Answer::Ok);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("取消"), QStringLiteral("確定")}));
}

} // namespace
