#pragma once

#include "catalogue/SongRows.h"
#include "platform/TListModel.h"

#include <functional>

namespace Catalogue {

// The catalogue's rows as a list view shows them, in two columns: the
// song's name and its path. Only the reader fills them; a person may edit a
// caption in place, as in any list view, and nothing else changes them.
class SongList final : public TListModel
{
    Q_OBJECT

public:
    explicit SongList(QObject *parent = nullptr);

    const SongRows &rows() const { return m_rows; }

    // Empties the rows and lets fill add the new ones. The view hears of it
    // once, when fill ends, however it ends: rows added before an error
    // show like those of a complete load.
    void refill(const std::function<void(SongRows &)> &fill);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    SongRows m_rows;
};

} // namespace Catalogue
