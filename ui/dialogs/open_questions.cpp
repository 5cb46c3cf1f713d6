/*
 * Rejects visible dialogs once at construction and later ones through an application-wide event
 * filter that watches for Show events.
 */
#include "ui/dialogs/open_questions.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>

namespace {

void cancelLater(QDialog *dialog)
{
    // With dialog as context the call is dropped if it is destroyed first; isVisible skips one
    // that has already ended.
    QTimer::singleShot(0, dialog, [dialog] {
        if (dialog->isVisible())
            dialog->reject();
    });
}

} // namespace

COpenQuestionsCanceller::COpenQuestionsCanceller(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
            cancelLater(dialog);
    }
}

bool COpenQuestionsCanceller::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && dialog->isWindow())
            cancelLater(dialog);
    }
    return QObject::eventFilter(watched, event);
}
