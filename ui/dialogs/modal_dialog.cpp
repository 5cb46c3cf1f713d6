/*
 * Routes a dialog's endings through the virtual OnOK and OnCancel, which a derived class can
 * override to store its results or stay open, and sizes controls by the dialog's font.
 */
#include "ui/dialogs/modal_dialog.h"

#include "res/object_name.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// The Windows dialog unit: a quarter of the average width of the Latin letters and an
// eighth of the font's height.
QSizeF dialogUnit(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // With letters averaging 8 pixels and a height of 16, a unit is 2 by 2 pixels, so 72 by 14
    // units make 144 by 28.
    return {metrics.horizontalAdvance(letters) / letters.size() / 4.0, metrics.height() / 8.0};
}

} // namespace

CModalDialog::CModalDialog(QWidget *parent)
    : QDialog(parent)
{}

void CModalDialog::OnOK()
{
    // Has to be the qualified base call: plain accept() is overridden to call OnOK and would
    // recurse without end.
    QDialog::accept();
}

void CModalDialog::OnCancel()
{
    QDialog::reject();
}

QPushButton *CModalDialog::makeButton(res::ControlId id, const QString &text)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(res::objectName(id));
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QSize CModalDialog::dialogUnits(int w, int h) const
{
    const QSizeF unit = dialogUnit(font());
    return {qRound(w * unit.width()), qRound(h * unit.height())};
}

void CModalDialog::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, which must not count as a held key.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        else
            OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}
