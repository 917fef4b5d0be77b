#pragma once

#include <QAbstractTableModel>

// What every report-style list view's rows share: whole rows to select,
// and the caption (the first column) editable in place.
class TListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    Qt::ItemFlags flags(const QModelIndex &index) const override;
};
