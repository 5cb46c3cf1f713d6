/*
 * Checks the shutdown countdown at two levels. The ShutdownDialog tests build CShutdownDlg with
 * ticks of a few milliseconds and follow its text, count and window state while an event loop
 * runs, either in exec() or in waitFor. The RunShutdownCountdown tests call the function around
 * the dialog and check its return value, along with the recorded power-offs or the warning it
 * prints.
 */
#include "tests/gui/gui_support.h"
#include "ui/dialogs/shutdown_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;

// Gives null if the dialog has no such label; the first test asserts on this once before it reads
// the text.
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
    // A zero interval fires whenever the event loop has nothing else to do, so the text is sampled
    // between ticks; the lambda keeps a text just when it differs from the last one.
    watch.start(0);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // A tick shows the count and then lowers it: the first shows 15 and leaves 14, so the one that
    // shows 0 leaves -1.
    EXPECT_EQ(dialog.count(), -1);
    EXPECT_EQ(countdownText(dialog)->text(), QStringLiteral("系統將在 0 秒後關閉"));
    // Every number appears, in order; a fast tick may hide some from the watcher, never
    // reorder them.
    int previous = 16;
    for (const QString &text : shown) {
        // The opening text carries no number and stays up until the first tick.
        if (text == QStringLiteral("將關閉Windows系統"))
            continue;
        ASSERT_TRUE(text.startsWith(QStringLiteral("系統將在 "))) << text.toStdString();
        // Field 1 between spaces is the number: "系統將在 15 秒後關閉" gives "15". Starting previous at 16
        // lets that first 15 pass the strict comparison.
        const int number = text.section(' ', 1, 1).toInt();
        EXPECT_LT(number, previous);
        previous = number;
    }
}

TEST(ShutdownDialog, OneTickPerIntervalAndTheFirstTickShowsFifteen)
{
    CShutdownDlg dialog(nullptr, 40ms);
    dialog.show();
    // The count is already 14 while the text still says 15. A 40 ms tick leaves the wait time to
    // see 14 before the next tick lowers it.
    ASSERT_TRUE(guitest::waitFor([&] { return dialog.count() == 14; }));
    EXPECT_EQ(countdownText(dialog)->text(), QStringLiteral("系統將在 15 秒後關閉"));
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
}

// A countdown nobody can see must never end in a power-off: it has no box to minimise or
// maximise it, and a tick brings a minimised one back to the front.
TEST(ShutdownDialog, HasNoMinimiseOrMaximiseBoxAndNeverStaysMinimised)
{
    CShutdownDlg dialog(nullptr, 30ms);
    dialog.show();
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "a fixed size cannot be maximised";

    dialog.setWindowState(dialog.windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(dialog.isMinimized());
    // Getting below 14 takes two ticks, so at least one has run since the window was minimised.
    EXPECT_TRUE(guitest::waitFor([&] { return dialog.count() < 14; }));
    EXPECT_FALSE(dialog.isMinimized());
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
}

// The power-off command that cannot be started is said on standard error (the window is
// gone by then), not passed over in silence.
TEST(RunShutdownCountdown, APowerOffCommandThatCannotStartIsReported)
{
    // A message handler is a plain function pointer, so its lambda cannot capture; a static list
    // carries the warnings out. It is cleared because it would outlive a repeated run.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            // The prefix keeps unrelated Qt warnings out of the list, which must hold exactly one
            // entry.
            if (type == QtWarningMsg && text.startsWith(QStringLiteral("harbrook:")))
                warnings << text;
        });
    // Copied into a string because the setenv below may invalidate the pointer from getenv. The
    // variable has to be set before this test runs.
    const std::string recorder = std::getenv("HARBROOK_POWEROFF_COMMAND");
    ::setenv("HARBROOK_POWEROFF_COMMAND", "/nonexistent/harbrook-poweroff", 1);
    const bool ran = RunShutdownCountdown("true", 1ms);
    ::setenv("HARBROOK_POWEROFF_COMMAND", recorder.c_str(), 1);
    // The command and the handler are both put back before the checks, so a failing ASSERT cannot
    // leave them changed for later tests.
    qInstallMessageHandler(previous);

    // The result tells that the countdown was accepted, not that the command started.
    EXPECT_TRUE(ran);
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("/nonexistent/harbrook-poweroff")))
        << warnings[0].toStdString();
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
             // Sent straight to the dialog, so the outcome does not hang on which child has the
             // focus.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&d, &escape);
         },
         false},
        {"close box", [](QDialog &d) { d.close(); }, false},
        {"end of the count", nullptr, true},
    };
    for (const CountdownCase &c : cases) {
        // Earlier cases have already added to the records, so the difference is what counts.
        const int before = guitest::powerOffRecords();
        // With an answer to give, a 10 s tick keeps the count from moving first. Without one, 2 ms
        // lets the numbers from 15 to 0 run out in a few hundredths of a second.
        const auto tick = c.answer ? 10s : 2ms;
        // This has to be set up before the call below, which does not return until the dialog has
        // ended.
        const auto answer = c.answer ? guitest::onNextModal(c.answer) : nullptr;
        const bool ran = RunShutdownCountdown("true", tick);
        EXPECT_EQ(ran, c.expectPowerOff) << c.name;
        EXPECT_EQ(guitest::powerOffRecords() - before, c.expectPowerOff ? 1 : 0) << c.name;
    }
}

} // namespace
