/*
 * Presents the catalogue's rows to Qt's views as a flat table. The view asks for counts and cells,
 * which come straight from the rows; a refill replaces them all inside one model reset.
 */
#include "catalogue/SongList.h"

#include "platform/Application.h"

#include <QScopeGuard>

namespace Catalogue {

namespace {

// The song's name and its path.
constexpr int Columns = 2;

} // namespace

SongList::SongList(QObject *parent)
    : TListModel(parent)
{
}

void SongList::refill(const std::function<void(SongRows &)> &fill)
{
    beginResetModel();
    const auto shown = qScopeGuard([this] { endResetModel(); });
    m_rows.clear();
    fill(m_rows);
}

int SongList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.count();
}

int SongList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant SongList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const int row = index.row();
    if (index.column() == 0)
        return m_rows.caption(row);
    // Column 1 shows sub-item 0. A row without a sub-item yields an empty cell here, because
    // asking the rows for it would raise EListError.
    return index.column() <= m_rows.subItemCount(row) ? m_rows.subItem(row, index.column() - 1) : QString();
}

bool SongList::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::EditRole)
        return false;
    // Qt calls this when an edit in place ends.
    return runHandler([&] {
        // An own-cell copy replaces the viewed caption before the view is told to redraw.
        m_rows.setCaption(index.row(), value.toString());
        emit dataChanged(index, index);
    });
}

} // namespace Catalogue
