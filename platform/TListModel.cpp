/*
 * Marks every cell as childless, which spares a tree view looking for child rows.
 */
#include "platform/TListModel.h"

Qt::ItemFlags TListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}
