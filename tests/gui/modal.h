#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace guitest {

// Opens a modal dialog with open() and, once it is up, runs act on it as the user would.
// act must end the dialog; one it leaves open fails the test and is rejected, so that a
// broken dialog never hangs the suite.
template<class Open>
auto withModal(std::function<void(QDialog &)> act, Open open)
{
    QTimer::singleShot(0, [act] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog came up";
            return;
        }
        act(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog was left open";
            dialog->done(QDialog::Rejected);
        }
    });
    return open();
}

template<class T>
T *child(QWidget &parent, const char *objectName)
{
    T *found = parent.findChild<T *>(QString::fromLatin1(objectName));
    EXPECT_NE(found, nullptr) << objectName;
    return found;
}

} // namespace guitest
