/*
 * Drives the sign-in prompt through its fields and buttons and checks what RunSignInDialog
 * returns. The call takes a request, with a computer, a share and a reason, plus the credentials
 * to start from. withModal plays the user's part, and the answer carries a kind, the credentials
 * and the remember choice. The tests cover a first ask, the ways of answering it, and a second ask
 * after a refusal.
 */
#include "tests/gui/gui_fixture.h"
#include "tests/gui/modal.h"
#include "tests/support/qstring_printer.h"
#include "ui/dialogs/sign_in_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using guitest::child;
using guitest::withModal;
using Kind = platform::SignInAnswer::Kind;
using Reason = platform::SignInRequest::Reason;

// The dialog joins the two names into the path \\PC1\帳務 in its message.
const platform::SignInRequest kFirstAsk{"PC1", "帳務", Reason::PasswordNeeded};

void type(QDialog &dlg, const char *box, const QString &text)
{
    child<QLineEdit>(dlg, box)->setText(text);
}

class SignInDlgTest : public guitest::DialogTest {};

TEST_F(SignInDlgTest, ShowsTheShareAndHidesThePassword)
{
    withModal(
        [](QDialog &dlg) {
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("登入遠端電腦"));
            QStringList texts;
            // Only labels shown to the user are gathered. The refusal label may exist but be
            // hidden on a first ask, and counting it would make the check for its absence fail.
            for (const QLabel *label : dlg.findChildren<QLabel *>())
                if (label->isVisibleTo(&dlg))
                    texts << label->text();
            EXPECT_TRUE(texts.contains(QStringLiteral("\\\\PC1\\帳務 需要帳號與密碼")))
                << texts.join('|').toStdString();
            EXPECT_FALSE(texts.contains(QStringLiteral("帳號或密碼錯誤,請再輸入一次")));
            EXPECT_EQ(child<QLineEdit>(dlg, "IDC_SIGNIN_PASSWORD")->echoMode(),
                      QLineEdit::Password);
            EXPECT_EQ(child<QCheckBox>(dlg, "IDC_SIGNIN_REMEMBER")->text(),
                      QStringLiteral("記住密碼"));
            EXPECT_FALSE(child<QCheckBox>(dlg, "IDC_SIGNIN_REMEMBER")->isChecked());
            // No credentials were passed in, so typing starts at the user name; the refused case
            // below starts at the password instead.
            EXPECT_EQ(dlg.focusWidget(), child<QWidget>(dlg, "IDC_SIGNIN_USER"));
            child<QPushButton>(dlg, "IDCANCEL")->click();
        },
        [] { return RunSignInDialog(kFirstAsk, {}, nullptr); });
}

TEST_F(SignInDlgTest, AnswersAsTheUserGivesThem)
{
    struct Case {
        const char *name;
        std::function<void(QDialog &)> act;
        Kind kind;
        platform::Credentials credentials;
        bool remember;
    };
    // The outer spaces are deliberate. The name must come back trimmed, as 小明, while the password
    // must keep its spaces, inside and out, because they can be part of it.
    const auto fill = [](QDialog &dlg) {
        type(dlg, "IDC_SIGNIN_USER", QStringLiteral(" 小明 "));
        type(dlg, "IDC_SIGNIN_DOMAIN", QStringLiteral("OFFICE"));
        type(dlg, "IDC_SIGNIN_PASSWORD", QStringLiteral(" 密 碼 "));
    };
    const Case cases[] = {
        {"ok",
         [&](QDialog &dlg) {
             fill(dlg);
             child<QPushButton>(dlg, "IDOK")->click();
         },
         Kind::Given,
         {"小明", "OFFICE", " 密 碼 "},
         false},
        {"enter with remember",
         [&](QDialog &dlg) {
             fill(dlg);
             child<QCheckBox>(dlg, "IDC_SIGNIN_REMEMBER")->setChecked(true);
             child<QLineEdit>(dlg, "IDC_SIGNIN_PASSWORD")->setFocus();
             // The key goes to the dialog itself and not to the focused field, so it is the
             // dialog's own handling of Enter that has to accept the input.
             QTest::keyClick(&dlg, Qt::Key_Return);
         },
         Kind::Given,
         {"小明", "OFFICE", " 密 碼 "},
         true},
        {"cancel",
         [&](QDialog &dlg) {
             // The fields are filled first so that the empty credentials expected below show that
             // cancelling drops what was typed.
             fill(dlg);
             child<QPushButton>(dlg, "IDCANCEL")->click();
         },
         Kind::Cancelled,
         {},
         false},
        {"escape",
         [&](QDialog &dlg) {
             fill(dlg);
             QTest::keyClick(&dlg, Qt::Key_Escape);
         },
         Kind::Cancelled,
         {},
         false},
        // OK without a name keeps the dialog open; the cancel after it answers.
        {"ok without a name",
         [](QDialog &dlg) {
             // The name field is still empty, as the dialog was opened without credentials. The
             // visibility check has to come before the cancel, because a Cancelled answer alone
             // would not show that OK had left the dialog open.
             child<QPushButton>(dlg, "IDOK")->click();
             EXPECT_TRUE(dlg.isVisible());
             child<QPushButton>(dlg, "IDCANCEL")->click();
         },
         Kind::Cancelled,
         {},
         false},
    };
    for (const Case &c : cases) {
        // The act runs inside this scope, so the trace also names the case when a check within the
        // lambda fails.
        SCOPED_TRACE(c.name);
        const SignInDialogAnswer answer =
            withModal(c.act, [] { return RunSignInDialog(kFirstAsk, {}, nullptr); });
        EXPECT_EQ(answer.answer.kind, c.kind);
        EXPECT_EQ(answer.answer.credentials, c.credentials);
        EXPECT_EQ(answer.remember, c.remember);
    }
}

TEST_F(SignInDlgTest, ARefusedSignInSaysSoAndKeepsTheName)
{
    // Same computer and share as the first ask; the reason is what brings up the refusal label.
    const platform::SignInRequest refused{"PC1", "帳務", Reason::Refused};
    withModal(
        [](QDialog &dlg) {
            EXPECT_TRUE(child<QLabel>(dlg, "IDC_SIGNIN_REFUSED")->isVisibleTo(&dlg));
            EXPECT_EQ(child<QLabel>(dlg, "IDC_SIGNIN_REFUSED")->text(),
                      QStringLiteral("帳號或密碼錯誤,請再輸入一次"));
            EXPECT_EQ(child<QLineEdit>(dlg, "IDC_SIGNIN_USER")->text(), QStringLiteral("小明"));
            // The name is already filled in, so the focus goes to the password, which has to be
            // typed again.
            EXPECT_EQ(dlg.focusWidget(), child<QWidget>(dlg, "IDC_SIGNIN_PASSWORD"));
            child<QPushButton>(dlg, "IDCANCEL")->click();
        },
        [&] {
            // Stands for the earlier attempt: the name and domain are handed back in, with the
            // password left empty.
            return RunSignInDialog(refused, {"小明", "OFFICE", {}}, nullptr);
        });
}

} // namespace
