#include "app/harbrook_app.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Harbrook"));
    CHarbrookApp harbrook;
    if (!harbrook.InitInstance(QApplication::arguments().mid(1)))
        return 1;
    return QApplication::exec();
}
