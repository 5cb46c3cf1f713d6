/*
 * Builds the about dialog with a mail address and a web address, checks its title, icon and text
 * lines, and then closes it through its OK button. Widgets are found by object name or type.
 */
#include "tests/gui/gui_support.h"
#include "ui/dialogs/about_dlg.h"

#include <QLabel>
#include <QPushButton>

namespace {

TEST(AboutDialog, ShowsVersionNotesAndTheTwoAddresses)
{
    CAboutDlg dialog(QStringLiteral("me@example.org"), QStringLiteral("https://example.org/hb"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("關於霞舟"));
    EXPECT_EQ(dialog.objectName(), QStringLiteral("100"));
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("IDOK"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text(), QStringLiteral("確定"));

    QStringList lines;
    bool hasIcon = false;
    // A label with a pixmap is taken as the icon. Text labels may hold several lines, so they are
    // split and collected, which lets the checks below ignore how the text is spread over labels.
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (!label->pixmap().isNull())
            hasIcon = true;
        else
            lines += label->text().split('\n');
    }
    EXPECT_TRUE(hasIcon);
    EXPECT_EQ(lines.first(), QStringLiteral("版本號碼：0.1"));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("作　　者：")));
    for (const char *line :
         {"說　　明：", "新增了對工作佇列的操控功能，及較為完整的介面", "更正前版本之錯誤如下：",
          "1. 修改了之前版本遇到遠端電腦關閉資源時會當掉", "　之錯誤",
          "2. 加入了對工作排程表的操控", "3. 可保留常用設定",
          "4. 用訊號的方式暫停工作，使物件有時間做善後處", "　理工作",
          "5. 程式全部以MFC完成，可免去因SDK繁瑣而產生",
          "如有任何錯誤，請mail給作者通知，最好註明錯誤", "情況，謝謝!", "Email : me@example.org",
          "訊息網站: https://example.org/hb"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;

    // Set up before exec(), which blocks until the dialog closes.
    const auto answer =
        guitest::onNextModal([](QDialog &d) { d.findChild<QPushButton *>("IDOK")->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

} // namespace
