#include "tests/gui/gui_support.h"
#include "ui/dialogs/shutdown_dlg.h"

#include <QLabel>
#include <QPushButton>

namespace {

using namespace std::chrono_literals;

QLabel *countdownText(QDialog &dialog)
{
    return dialog.findChild<QLabel *>(QStringLiteral("IDC_SHUTDOWN_TEXT"));
}

TEST(ShutdownDialog, CountsDownFromFifteenToZeroAndEndsWithOk)
{
    CShutdownDlg dialog(nullptr, 5ms);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("警告!"));
    ASSERT_TRUE(countdownText(dialog));
    EXPECT_EQ(countdownText(dialog)->text(), QStringLiteral("將關閉Windows系統"));
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("IDOK"));
    auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("IDCANCEL"));
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->text(), QStringLiteral("確定"));
    EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
    EXPECT_TRUE(ok->isDefault());

    QStringList shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString text = countdownText(dialog)->text();
        if (shown.isEmpty() || shown.last() != text)
            shown << text;
    });
    watch.start(0);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.count(), -1);
    EXPECT_EQ(countdownText(dialog)->text(), QStringLiteral("系統將在 0 秒後關閉"));
    // Every number appears, in order; a fast tick may hide some from the watcher, never
    // reorder them.
    int previous = 16;
    for (const QString &text : shown) {
        if (text == QStringLiteral("將關閉Windows系統"))
            continue;
        ASSERT_TRUE(text.startsWith(QStringLiteral("系統將在 "))) << text.toStdString();
        const int number = text.section(' ', 1, 1).toInt();
        EXPECT_LT(number, previous);
        previous = number;
    }
}

TEST(ShutdownDialog, OneTickPerIntervalAndTheFirstTickShowsFifteen)
{
    CShutdownDlg dialog(nullptr, 40ms);
    dialog.show();
    ASSERT_TRUE(guitest::waitFor([&] { return dialog.count() == 14; }));
    EXPECT_EQ(countdownText(dialog)->text(), QStringLiteral("系統將在 15 秒後關閉"));
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
}

struct CountdownCase {
    const char *name;
    std::function<void(QDialog &)> answer; // null: let the count run out
    bool expectPowerOff;
};

TEST(RunShutdownCountdown, OkAndTheEndOfTheCountPowerOffCancelAndEscapeDoNot)
{
    const CountdownCase cases[] = {
        {"ok button",
         [](QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("IDOK"))->click(); }, true},
        {"cancel button",
         [](QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("IDCANCEL"))->click(); },
         false},
        {"escape",
         [](QDialog &d) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&d, &escape);
         },
         false},
        {"close box", [](QDialog &d) { d.close(); }, false},
        {"end of the count", nullptr, true},
    };
    for (const CountdownCase &c : cases) {
        const int before = guitest::powerOffRecords();
        const auto tick = c.answer ? 10s : 2ms;
        const auto answer = c.answer ? guitest::onNextModal(c.answer) : nullptr;
        const bool ran = RunShutdownCountdown("true", tick);
        EXPECT_EQ(ran, c.expectPowerOff) << c.name;
        EXPECT_EQ(guitest::powerOffRecords() - before, c.expectPowerOff ? 1 : 0) << c.name;
    }
}

} // namespace
