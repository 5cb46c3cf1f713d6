/*
 * Drives the real program against the password-protected share and checks what becomes of a
 * dropped folder when the sign-in is answered, cancelled or taken from a secret store. A test arms
 * a polling timer that will answer the sign-in dialog, then starts the program and drops the
 * folder, then waits for the job to end and compares the copied tree with the exported one. The
 * timer has to be armed before the drop, because the dialog is modal and the test only regains
 * control through events. Accepted sign-ins are process-wide state, so they are forgotten around
 * each test and between two runs in the same test.
 */
#include "platform/share_map.h"
#include "platform/sign_in.h"
#include "tests/share/support/fixtures.h"
#include "tests/share/support/share_harness.h"
#include "tests/share_gui/share_window.h"
#include "tests/support/child_process.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Holds Chinese characters and a space, so the UNC path and the local folder name both have to
// carry them.
constexpr const char *kFolder = "私人 資料";

// The login name of the account that runs the test, typed into the sign-in dialog; empty when that
// account has no passwd entry.
std::string userName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "";
}

// A session bus of the test's own with GNOME Keyring's Secret Service on it, its login
// keyring made in the test process's own data folder. Both processes are ended
// by their PIDs when the object goes; the user's own bus and keyrings are never reached.
class PrivateSecretService final {
public:
    // The order matters: the bus must listen before the keyring daemon can connect to it, and the
    // bus address must be in the environment before the name query below, whose child process
    // inherits it. Each wait throws when its limit passes, so a test does not go on with half a
    // service.
    explicit PrivateSecretService(const fs::path &folder)
        : m_socket(folder / "bus")
        , m_previousBus(std::getenv("DBUS_SESSION_BUS_ADDRESS")
                            ? std::getenv("DBUS_SESSION_BUS_ADDRESS")
                            : "")
    {
        const std::string address = "unix:path=" + m_socket.string();
        // With --nofork the daemon keeps the PID that was spawned, so ending the child ends the
        // bus itself.
        m_bus = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--address=" + address},
            testsupport::Environment{}, folder);
        if (!testsupport::WaitUntil([&] { return fs::exists(m_socket); }, 10s))
            throw std::runtime_error("the private session bus did not start");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        // --unlock makes the login keyring with the password read from standard input; an
        // empty one is refused.
        testsupport::writeFile(folder / "keyring-password", "harbrook-test");
        // The shell is there only for the input redirection, as ChildProcess gives its children
        // /dev/null as standard input. The argument after the command string becomes $0, so a path
        // with spaces needs no quoting of its own. exec puts the daemon in the shell's place under
        // the same PID, and --foreground keeps it there.
        m_keyring = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c",
                                     "exec /usr/bin/gnome-keyring-daemon --foreground --unlock "
                                     "--components=secrets <\"$0\"",
                                     (folder / "keyring-password").string()},
            testsupport::Environment{{"DBUS_SESSION_BUS_ADDRESS", address}}, folder);
        // A running daemon may not have claimed its bus name yet, so the bus is asked who owns it.
        // dbus-send prints "boolean true" once the name is taken; until then the text is missing
        // and the wait asks again.
        const auto registered = [&] {
            const testsupport::ProcessResult owner = testsupport::RunProcess(
                {"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                 "string:org.freedesktop.secrets"},
                {}, folder, 5s);
            return owner.output.find("boolean true") != std::string::npos;
        };
        if (!testsupport::WaitUntil(registered, 15s))
            throw std::runtime_error("GNOME Keyring did not take the Secret Service name");
    }

    ~PrivateSecretService() { ::setenv("DBUS_SESSION_BUS_ADDRESS", m_previousBus.c_str(), 1); }

private:
    fs::path m_socket;
    std::string m_previousBus;
    std::unique_ptr<testsupport::ChildProcess> m_bus;
    // Declared after m_bus and therefore destroyed first, so the keyring daemon ends while its bus
    // still runs.
    std::unique_ptr<testsupport::ChildProcess> m_keyring;
};

// The window over the password share, reached by the built-in client alone.
class ShareSignIn : public sharegui::ShareWindowTest {
protected:
    void SetUp() override
    {
        ShareWindowTest::SetUp();
        sharetest::ShareHarness &share = sharetest::Share();
        m_exportFolder = share.privateRoot() / kFolder;
        // The harness outlives a single test, so a later test finds the folder already there and
        // leaves it as it is.
        if (!fs::exists(m_exportFolder)) {
            testsupport::writeFile(m_exportFolder / "帳目.txt", "只給有密碼的人\n");
            sharetest::WriteRandomFile(m_exportFolder / "子 資料夾" / "資料.bin", 300'001, 41);
        }
        // Without the C++ escapes this reads \\address\private\私人 資料. Both values go into one arg
        // call, so a percent sign in the first could not be taken for a place marker.
        m_unc = QStringLiteral("\\\\%1\\private\\%2")
                    .arg(QString::fromStdString(share.address()), QString::fromUtf8(kFolder));
        m_password = share.password();
        ::setenv("HARBROOK_SHARE_ACCESS", "direct", 1);
        // A sign-in accepted in an earlier test would otherwise let this one in without the dialog
        // it waits for.
        platform::ForgetAcceptedSignIns();
    }

    void TearDown() override
    {
        ShareWindowTest::TearDown();
        ::unsetenv("HARBROOK_SHARE_ACCESS");
        platform::ForgetAcceptedSignIns();
    }

    // Starts the program, drops the share folder and answers the settings dialog; the
    // sign-in (if any) is left to the test.
    void startAndDrop(const fs::path &saveFolder)
    {
        ASSERT_TRUE(start());
        dropAndAccept(m_unc, saveFolder);
    }

    // Fills the sign-in dialog when it comes up (other dialogs are left alone) and presses OK
    // or cancel.
    [[nodiscard]] std::unique_ptr<QTimer> answerSignIn(const std::string &password, bool remember,
                                                       bool ok = true)
    {
        // The caller must keep the returned timer: destroying it ends the polling, and the dialog
        // then stays unanswered. The lambda holds copies of the password and the flags, since it
        // runs long after this method has returned.
        auto poll = std::make_unique<QTimer>();
        QTimer *timer = poll.get();
        QObject::connect(timer, &QTimer::timeout, timer, [=, this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->windowTitle() != QStringLiteral("登入遠端電腦"))
                return;
            // Stopped before the boxes are filled, so one timer answers one dialog. A second
            // question in the same run would stay open and show up as a job that does not end.
            timer->stop();
            m_signInAsked = true;
            auto *user = dialog->findChild<QLineEdit *>(QStringLiteral("IDC_SIGNIN_USER"));
            auto *secret = dialog->findChild<QLineEdit *>(QStringLiteral("IDC_SIGNIN_PASSWORD"));
            auto *keep = dialog->findChild<QCheckBox *>(QStringLiteral("IDC_SIGNIN_REMEMBER"));
            if (!user || !secret || !keep) {
                ADD_FAILURE() << "the sign-in dialog lacks a box";
                // Closing the dialog lets the modal loop end, so the test fails with the message
                // above instead of hanging.
                dialog->reject();
                return;
            }
            user->setText(QString::fromStdString(userName()));
            secret->setText(QString::fromStdString(password));
            keep->setChecked(remember);
            dialog
                ->findChild<QPushButton *>(ok ? QStringLiteral("IDOK") : QStringLiteral("IDCANCEL"))
                ->click();
        });
        timer->start(5);
        return poll;
    }

    fs::path m_exportFolder;
    QString m_unc;
    std::string m_password;
    // Set by the timer of answerSignIn; a test with two runs clears it between them.
    bool m_signInAsked = false;
};

TEST_F(ShareSignIn, TheDialogSignsInAndACancelFailsTheItem)
{
    const fs::path saveFolder = dir / "signed-in";
    {
        // The block ends this timer before the second run arms its own, so the two cannot compete
        // for one dialog.
        const auto signIn = answerSignIn(m_password, false);
        startAndDrop(saveFolder);
        ASSERT_TRUE(waitForJobEnd(120'000)) << log();
        EXPECT_TRUE(m_signInAsked);
        ASSERT_EQ(app->jobList()->jobCount(), 0) << log();
        EXPECT_EQ(sharetest::CompareTrees(m_exportFolder, saveFolder / kFolder), "");
        ASSERT_TRUE(closeAndWait());
        app.reset();
    }

    testsupport::resetRunState();
    platform::ForgetAcceptedSignIns();
    m_signInAsked = false;
    // The right password is typed here too, so the failure can only come from pressing cancel.
    const auto cancel = answerSignIn(m_password, false, false);
    startAndDrop(dir / "cancelled");
    ASSERT_TRUE(waitForJobEnd(120'000)) << log();
    EXPECT_TRUE(m_signInAsked);
    ASSERT_EQ(app->jobList()->jobCount(), 1);
    EXPECT_EQ(app->jobList()->jobAt(0)->state(), JS_FAILED);
    EXPECT_TRUE(lines().contains(QStringLiteral("使用者取消登入"))) << log();
    // dropAndAccept created this folder before the drop, so it exists, and being empty shows that
    // nothing was copied.
    EXPECT_TRUE(fs::is_empty(dir / "cancelled"));
    ASSERT_TRUE(closeAndWait());
}

// A password remembered through the dialog lands in a real Secret Service and signs the next
// run in without a question; it is in neither the queue file nor the settings.
TEST_F(ShareSignIn, ARememberedPasswordSignsInFromTheSecretStore)
{
    // Declared before the service, so the folder with the socket and the password file is removed
    // only after both daemons have ended.
    testsupport::TempDir busFolder;
    PrivateSecretService secrets(busFolder.path());
    {
        const auto signIn = answerSignIn(m_password, true);
        startAndDrop(dir / "first");
        ASSERT_TRUE(waitForJobEnd(120'000)) << log();
        ASSERT_TRUE(m_signInAsked);
        ASSERT_EQ(app->jobList()->jobCount(), 0) << log();
        ASSERT_TRUE(closeAndWait());
        app.reset();
    }

    testsupport::resetRunState();
    // With the accepted sign-in forgotten, the second run can get the password only from the
    // secret store.
    platform::ForgetAcceptedSignIns();
    m_signInAsked = false;
    // A question would be cancelled, failing the job.
    const auto noQuestion = answerSignIn({}, false, false);
    startAndDrop(dir / "second");
    ASSERT_TRUE(waitForJobEnd(120'000)) << log();
    EXPECT_FALSE(m_signInAsked) << "the remembered password was not used";
    ASSERT_EQ(app->jobList()->jobCount(), 0) << log();
    EXPECT_EQ(sharetest::CompareTrees(m_exportFolder, dir / "second" / kFolder), "");
    EXPECT_EQ(log().find(m_password), std::string::npos);
    ASSERT_TRUE(closeAndWait());
    app.reset();
    // Looked at after the program has closed, so what it writes on its way out is searched as
    // well. A file that was not written cannot hold the password and is passed over.
    for (const fs::path &file :
         {queueFile(), fs::path(guitest::programSettings()->fileName().toStdString())}) {
        if (fs::exists(file)) {
            EXPECT_EQ(testsupport::readFile(file).find(m_password), std::string::npos) << file;
        }
    }
}

} // namespace
