#pragma once

#include <QDialog>

// The About box: version, authors, what this version changed, and the feedback mail
// address and update web page that the help menu opens.
class CAboutDlg final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CAboutDlg)

public:
    CAboutDlg(const QString &mailAddress, const QString &siteAddress, QWidget *parent = nullptr);
};
