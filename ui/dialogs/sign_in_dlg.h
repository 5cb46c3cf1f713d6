#pragma once

#include "platform/sign_in.h"
#include "ui/dialogs/modal_dialog.h"

class QCheckBox;
class QLineEdit;

// Asks for the name, domain and password of a share that the built-in client could not open
// as guest, with a box to remember the password in the desktop's secret store. Only collects
// the answer; the client tries it.
class CSignInDlg final : public CModalDialog {
    Q_OBJECT
public:
    // user and domain fill the boxes (a remembered sign-in that the server refused).
    CSignInDlg(const platform::SignInRequest &request, const platform::Credentials &known,
               QWidget *parent);

    bool m_bSignIn = false; // OK was pressed; anything else cancels
    QString m_strUser;
    QString m_strDomain;
    QString m_strPassword;
    int m_bRemember = 0;

protected:
    void OnOK() override;

private:
    QLineEdit *m_userBox = nullptr;
    QLineEdit *m_domainBox = nullptr;
    QLineEdit *m_passwordBox = nullptr;
    QCheckBox *m_rememberBox = nullptr;
};

struct SignInDialogAnswer {
    platform::SignInAnswer answer; // Given or Cancelled
    bool remember = false;
};

// Runs the dialog modally over owner (UI thread) and returns what the user chose.
SignInDialogAnswer RunSignInDialog(const platform::SignInRequest &request,
                                   const platform::Credentials &known, QWidget *owner);
