#pragma once

#include <QIcon>
#include <QString>

// The program's icons, by the ids of resource_ids.h. The pictures are SVG files compiled in
// under ":/icons/<id>" and ":/icons/toolbar_<command id>"; these helpers draw them once at
// the usual sizes, so the result does not depend on an SVG plugin being installed.
namespace res {

// The resource path of icon `id`: ":/icons/<id>".
QString iconPath(int id);

// The resource path of the toolbar image of command `commandId`: ":/icons/toolbar_<id>".
QString toolbarIconPath(int commandId);

// Icon `id` (e.g. res::IDI_WAITING); a null QIcon when there is no such icon. Cached, and
// to be called from the GUI thread with a QGuiApplication in place.
QIcon icon(int id);

// The toolbar button image of command `commandId` (ID_DROP_WINDOW, ID_AUTO_SHUTDOWN,
// ID_OPTIONS, ID_APP_ABOUT); a null QIcon for any other command. Cached like icon().
QIcon toolbarIcon(int commandId);

} // namespace res
