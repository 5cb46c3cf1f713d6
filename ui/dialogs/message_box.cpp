/*
 * Turns each of the four public calls into one Asked record and passes it to show, which either
 * runs a real QMessageBox or, in test mode, records the request and answers from a queue. The
 * queue, the recorded requests and the mode flag sit in one static object shared by the whole
 * program, so tests have to reset it through setTestMode.
 */
#include "ui/dialogs/message_box.h"

#include "ui/models/texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QQueue>

namespace {

struct TestSeam {
    bool on = false;
    QQueue<CMessageBox::Answer> answers;
    QList<CMessageBox::Asked> asked;
};

TestSeam &seam()
{
    static TestSeam instance;
    return instance;
}

QMessageBox::Icon qtIcon(CMessageBox::Icon icon)
{
    switch (icon) {
    case CMessageBox::Icon::Question:
        return QMessageBox::Question;
    case CMessageBox::Icon::Information:
        return QMessageBox::Information;
    case CMessageBox::Icon::Stop:
        return QMessageBox::Critical;
    case CMessageBox::Icon::Exclamation:
        return QMessageBox::Warning;
    }
    // Reached only by a value outside the enumeration; without a default case the compiler can
    // warn when a new icon has no mapping.
    return QMessageBox::NoIcon;
}

// The window manager's title bar holds its icon and buttons beside the caption: a box sized
// for its text alone shows a short text's caption cut to a few letters.
constexpr int kTitleBarRoom = 150;

void keepCaptionReadable(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    const int width = metrics.horizontalAdvance(box.windowTitle()) + kTitleBarRoom;
    // A fixed-width spacer in a new bottom row across all columns forces the minimum width: a
    // caption 200 pixels wide gives 350. The grid takes ownership of the item.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

CMessageBox::Answer CMessageBox::question(QWidget *owner, const QString &text,
                                          const QString &caption)
{
    return show(owner, {text, caption, Icon::Question, Buttons::OkCancel});
}

void CMessageBox::information(QWidget *owner, const QString &text, const QString &caption)
{
    show(owner, {text, caption, Icon::Information, Buttons::Ok});
}

void CMessageBox::stop(QWidget *owner, const QString &text, const QString &caption)
{
    show(owner, {text, caption, Icon::Stop, Buttons::Ok});
}

void CMessageBox::warning(QWidget *owner, const QString &text, const QString &caption)
{
    show(owner, {text, caption, Icon::Exclamation, Buttons::Ok});
}

void CMessageBox::setTestMode(bool on)
{
    // Drops queued answers and recorded requests as well, so answers have to be queued after this
    // call.
    seam() = TestSeam{};
    seam().on = on;
}

void CMessageBox::setNextAnswer(Answer answer)
{
    seam().answers.enqueue(answer);
}

QList<CMessageBox::Asked> CMessageBox::takeAsked()
{
    QList<Asked> asked;
    // The swap leaves the record empty, so the next call returns only what was asked since.
    asked.swap(seam().asked);
    return asked;
}

CMessageBox::Answer CMessageBox::show(QWidget *owner, const Asked &asked)
{
    if (seam().on) {
        seam().asked.append(asked);
        // A queued answer goes to whichever box comes next, OK-only ones included. With one Ok
        // queued, two questions in a row get Ok and then Cancel.
        if (seam().answers.isEmpty())
            return asked.buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
        return seam().answers.dequeue();
    }
    const auto buttons = asked.buttons == Buttons::Ok
                             ? QMessageBox::StandardButtons(QMessageBox::Ok)
                             : QMessageBox::Ok | QMessageBox::Cancel;
    QMessageBox box(qtIcon(asked.icon), asked.caption, asked.text, buttons, owner);
    box.setDefaultButton(QMessageBox::Ok);
    keepCaptionReadable(box);
    // The buttons speak the program's language, whatever Qt's own translation is.
    box.button(QMessageBox::Ok)->setText(texts::okButton());
    if (QAbstractButton *cancel = box.button(QMessageBox::Cancel))
        cancel->setText(texts::cancelButton());
    return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}
