/*
 * Loads one Qt catalogue and installs it on the application object, at most once per process.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void InstallQtTranslations()
{
    static bool installed = false;
    // Without an application object the flag stays false, so a later call can still install.
    if (installed || !QCoreApplication::instance())
        return;
    // Set before the load, so a missing catalogue is warned about once.
    installed = true;
    // The qt_ catalogue names the module catalogues (qtbase_ and others) it stands for.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qt_zh_TW"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        qWarning("harbrook: Qt's Traditional Chinese texts were not found; its own texts stay "
                 "in English");
}
