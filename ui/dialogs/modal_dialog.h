#pragma once

#include "res/resource_ids.h"

#include <QDialog>

class QAbstractButton;
class QPushButton;

// Base of the program's dialogs. They have no default push button, so the keys behave as
// in the Windows dialog manager: Enter presses the button that has the focus and otherwise
// runs OnOK; Escape and the window's close run OnCancel.
class CModalDialog : public QDialog {
    Q_OBJECT
public:
    explicit CModalDialog(QWidget *parent);

protected:
    virtual void OnOK();
    virtual void OnCancel();

    // A push button that never becomes the dialog's default button, named by its id.
    QPushButton *makeButton(res::ControlId id, const QString &text);
    // The size of w × h dialog units in the dialog's font.
    QSize dialogUnits(int w, int h) const;

    void keyPressEvent(QKeyEvent *event) override;

public slots:
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }
};
