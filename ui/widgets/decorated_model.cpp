/*
 * Converts plain ids and RGB numbers into icons and brushes at the moment a view asks for them.
 * data and headerData swap the requested Qt role for one from model_roles, read it through the
 * base class and pass the value to iconFor or brushFor.
 */
#include "ui/widgets/decorated_model.h"

#include "res/icons.h"
#include "ui/models/model_roles.h"

#include <QBrush>
#include <QColor>

namespace {

// An invalid value stays invalid, so an item without an id gets no decoration.
QVariant iconFor(const QVariant &id)
{
    if (!id.isValid())
        return {};
    return res::icon(id.toInt());
}

QVariant brushFor(const QVariant &rgbValue)
{
    if (!rgbValue.isValid())
        return {};
    // fromRgb ignores the alpha bits, so 0xFF0000 gives an opaque red.
    return QBrush(QColor::fromRgb(static_cast<QRgb>(rgbValue.toUInt())));
}

} // namespace

CDecoratedModel::CDecoratedModel(QAbstractItemModel &source, QObject *parent)
    : QIdentityProxyModel(parent)
{
    setSourceModel(&source);
}

QVariant CDecoratedModel::data(const QModelIndex &index, int role) const
{
    switch (role) {
    case Qt::DecorationRole:
        return iconFor(QIdentityProxyModel::data(index, model_roles::IconId));
    case Qt::ForegroundRole:
        return brushFor(QIdentityProxyModel::data(index, model_roles::ForegroundRgb));
    case Qt::BackgroundRole:
        return brushFor(QIdentityProxyModel::data(index, model_roles::BackgroundRgb));
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

QVariant CDecoratedModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DecorationRole)
        return iconFor(QIdentityProxyModel::headerData(section, orientation, model_roles::IconId));
    return QIdentityProxyModel::headerData(section, orientation, role);
}
