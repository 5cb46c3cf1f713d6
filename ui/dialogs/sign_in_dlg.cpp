/*
 * Asks for the user name, domain and password of one share and returns them as a
 * SignInDialogAnswer. The constructor fills in what is already known, OnOK copies the boxes into
 * members and closes only when a user name is present, and RunSignInDialog builds the answer from
 * those members after exec. m_bSignIn alone decides between Given and Cancelled; the result of
 * exec is not used.
 */
#include "ui/dialogs/sign_in_dlg.h"

#include "res/object_name.h"
#include "ui/models/texts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CSignInDlg::CSignInDlg(const platform::SignInRequest &request, const platform::Credentials &known,
                       QWidget *parent)
    : CModalDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(texts::signInCaption());
    // Gives the form \\nas\media. Both values go into one arg call, so a %2 inside the host name
    // is not taken as a placeholder.
    const QString share =
        QStringLiteral("\\\\%1\\%2")
            .arg(QString::fromStdString(request.host), QString::fromStdString(request.share));
    auto *text = new QLabel(texts::signInText(share), this);
    auto *refused = new QLabel(texts::signInRefused(), this);
    refused->setObjectName(res::objectName(res::IDC_SIGNIN_REFUSED));
    // A label hidden here stays hidden when the dialog is shown, and the layout leaves no room for
    // it.
    refused->setVisible(request.reason == platform::SignInRequest::Reason::Refused);

    m_userBox = new QLineEdit(QString::fromStdString(known.user), this);
    m_userBox->setObjectName(res::objectName(res::IDC_SIGNIN_USER));
    m_domainBox = new QLineEdit(QString::fromStdString(known.domain), this);
    m_domainBox->setObjectName(res::objectName(res::IDC_SIGNIN_DOMAIN));
    // Starts empty even if known carries a password, so it has to be typed each time.
    m_passwordBox = new QLineEdit(this);
    m_passwordBox->setObjectName(res::objectName(res::IDC_SIGNIN_PASSWORD));
    m_passwordBox->setEchoMode(QLineEdit::Password);
    m_rememberBox = new QCheckBox(texts::signInRemember(), this);
    m_rememberBox->setObjectName(res::objectName(res::IDC_SIGNIN_REMEMBER));

    auto *ok = makeButton(res::IDOK, texts::signInOk());
    auto *cancel = makeButton(res::IDCANCEL, texts::signInCancel());
    // Enter reaches the same OnOK through keyPressEvent, so both go through the same user name
    // check.
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });

    auto *fields = new QFormLayout;
    fields->addRow(texts::signInUser(), m_userBox);
    fields->addRow(texts::signInDomain(), m_domainBox);
    fields->addRow(texts::signInPassword(), m_passwordBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(refused);
    layout->addLayout(fields);
    layout->addWidget(m_rememberBox);
    layout->addLayout(buttons);

    setTabOrder(m_userBox, m_domainBox);
    setTabOrder(m_domainBox, m_passwordBox);
    setTabOrder(m_passwordBox, m_rememberBox);
    setTabOrder(m_rememberBox, ok);
    setTabOrder(ok, cancel);
    // A known name leaves only the password to type.
    (known.user.empty() ? m_userBox : m_passwordBox)->setFocus();
}

// Enter in a box signs in, as OK does.
void CSignInDlg::OnOK()
{
    // Spaces around the name and domain are dropped, so a name of only spaces counts as empty; the
    // password is kept as typed because spaces can belong to it.
    m_strUser = m_userBox->text().trimmed();
    m_strDomain = m_domainBox->text().trimmed();
    m_strPassword = m_passwordBox->text();
    m_bRemember = m_rememberBox->isChecked() ? 1 : 0;
    m_bSignIn = !m_strUser.isEmpty();
    if (!m_bSignIn) {
        // Without the base call the dialog stays open; a Cancel after that finds m_bSignIn false.
        m_userBox->setFocus();
        return;
    }
    CModalDialog::OnOK();
}

SignInDialogAnswer RunSignInDialog(const platform::SignInRequest &request,
                                   const platform::Credentials &known, QWidget *owner)
{
    CSignInDlg dialog(request, known, owner);
    dialog.exec();
    SignInDialogAnswer result;
    result.answer.kind = platform::SignInAnswer::Kind::Cancelled;
    if (!dialog.m_bSignIn)
        return result;
    result.answer = {platform::SignInAnswer::Kind::Given,
                     {dialog.m_strUser.toStdString(), dialog.m_strDomain.toStdString(),
                      dialog.m_strPassword.toStdString()}};
    result.remember = dialog.m_bRemember != 0;
    return result;
}
