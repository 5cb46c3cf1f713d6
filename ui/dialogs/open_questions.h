#pragma once

#include <QObject>

// Answers the program's questions when it has to end without the user (a termination
// signal, the end of the desktop session): every dialog and message box that is open, and
// every one that opens while this object lives, ends as its Cancel, Escape or close box
// would end it. Each question is a modal QDialog, so one rule covers them all, whoever
// opened them. The answer comes from the question's own event loop, after the events
// already queued, so that what asked to end runs first.
class COpenQuestionsCanceller final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(COpenQuestionsCanceller)

public:
    explicit COpenQuestionsCanceller(QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
