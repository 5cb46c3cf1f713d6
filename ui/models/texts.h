#pragma once

#include <QCoreApplication>
#include <QString>

// Every text the window and the models show, in one place and ready for translation.
// Each layer keeps its own section; the engine's log texts live in transfer/.
namespace Texts {

inline QString tr(const char *text) { return QCoreApplication::translate("Harbrook", text); }

// --- job list, scheduler, log (ui/models) -------------------------------------------------



// --- dialogs and settings tree (ui/dialogs, ui/widgets/favorite_tree) ---------------------



// --- main frame, tray, drop window, shutdown, about (ui/widgets, app) ---------------------



} // namespace Texts
