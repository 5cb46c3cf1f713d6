#include "app/command_line.h"
#include "app/harbrook_app.h"

#include <QApplication>

int main(int argc, char **argv)
{
    if (const std::optional<int> status = AnswerTerminalOption(argc, argv))
        return *status;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Harbrook"));
    CHarbrookApp harbrook;
    // exit, not quit: quit first asks every window to close, and one that refuses (the drop
    // window, a question on its way out) would keep the program running.
    QObject::connect(&harbrook, &CHarbrookApp::finished, [] { QCoreApplication::exit(0); });
    if (!harbrook.InitInstance(QApplication::arguments().mid(1)))
        return 1;
    return QApplication::exec();
}
