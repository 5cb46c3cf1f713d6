#pragma once

#include <QIdentityProxyModel>

// Shows a Qt Core model through Qt's display roles: the icon ids of model_roles::IconId
// become icons (":/icons/<id>"), the RGB values of model_roles::ForegroundRgb/BackgroundRgb
// become brushes. Rows and columns are those of the source.
class CDecoratedModel final : public QIdentityProxyModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDecoratedModel)

public:
    explicit CDecoratedModel(QAbstractItemModel &source, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
};
