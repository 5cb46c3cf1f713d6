#pragma once

#include <QList>
#include <QString>

class QWidget;

// The one way the dialogs show a message box. Tests switch it into test mode, queue the
// answers and read back what was asked; in test mode nothing is shown and an unqueued
// question is answered Cancel, so a test never hangs on a box.
class CMessageBox final {
public:
    enum class Icon { Question, Information, Stop, Exclamation };
    enum class Buttons { Ok, OkCancel };
    enum class Answer { Ok, Cancel };

    struct Asked {
        QString text;
        QString caption;
        Icon icon;
        Buttons buttons;
    };

    // OK and Cancel with the question icon.
    static Answer question(QWidget *owner, const QString &text, const QString &caption);
    // OK only.
    static void information(QWidget *owner, const QString &text, const QString &caption);
    static void stop(QWidget *owner, const QString &text, const QString &caption);
    static void warning(QWidget *owner, const QString &text, const QString &caption);

    // Test seam.
    static void setTestMode(bool on);
    static void setNextAnswer(Answer answer);
    static QList<Asked> takeAsked();

private:
    static Answer show(QWidget *owner, const Asked &asked);
};
