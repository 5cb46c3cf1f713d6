#include "res/icons.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace res {
namespace {

// Sizes drawn for every icon: list rows and menus, toolbar buttons, the window and tray
// icon, the About box, and their high-density doubles. QIcon scales from the nearest one.
constexpr int kDrawnSizes[] = {16, 20, 22, 24, 32, 40, 48, 64, 128, 256};

QPixmap drawAt(QSvgRenderer &renderer, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return QPixmap::fromImage(image);
}

QIcon drawIcon(const QString &path)
{
    if (!QFile::exists(path))
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QIcon icon;
    for (int size : kDrawnSizes)
        icon.addPixmap(drawAt(renderer, size));
    return icon;
}

// The drawn icons live until the application object goes, so that no pixmap outlives it.
QHash<QString, QIcon> &cache()
{
    static QHash<QString, QIcon> icons;
    static bool cleanupRegistered = false;
    if (!cleanupRegistered) {
        qAddPostRoutine([] {
            cache().clear();
            cleanupRegistered = false;
        });
        cleanupRegistered = true;
    }
    return icons;
}

QIcon cachedIcon(const QString &path)
{
    auto &icons = cache();
    auto found = icons.constFind(path);
    if (found != icons.constEnd())
        return *found;
    QIcon icon = drawIcon(path);
    icons.insert(path, icon);
    return icon;
}

} // namespace

QString iconPath(int id)
{
    return QStringLiteral(":/icons/%1").arg(id);
}

QString toolbarIconPath(int commandId)
{
    return QStringLiteral(":/icons/toolbar_%1").arg(commandId);
}

QIcon icon(int id)
{
    return cachedIcon(iconPath(id));
}

QIcon toolbarIcon(int commandId)
{
    return cachedIcon(toolbarIconPath(commandId));
}

} // namespace res
