#pragma once

#include "platform/TListItems.h"

#include <QList>
#include <QStringList>
#include <QTreeView>

// A list view, in report style unless told otherwise: no header, whole-row
// selection, one selected row at most, captions editable in place where the
// rows allow it. It shows its own rows (items(), for short lists such as
// the queue) unless given another model of rows in the same form, such as
// the catalogue's, which holds a large library lightly. Uniform row heights
// and no widget per row keep the view itself light with many rows.
class TListView : public QTreeView
{
    Q_OBJECT

public:
    enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

    explicit TListView(QWidget *parent = nullptr);

    // The view's own rows, shown unless setModel() gave it others. A model
    // with as many columns keeps the columns' widths and hiding.
    TListItems &items() { return m_items; }
    const TListItems &items() const { return m_items; }

    TViewStyle viewStyle() const { return m_viewStyle; }
    // Only the report style shows the sub-items' columns.
    void setViewStyle(TViewStyle style);

    // Adds a column of the given width; a width of 0 never shows.
    void addColumn(const QString &caption, int width);

    // The selected row, or -1.
    int selectedRow() const;
    // Selects the row alone (or nothing, with -1).
    void setSelectedRow(int row);
    // Scrolls until the row is at least partly visible.
    void makeVisible(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showColumns();

    TListItems m_items;
    QStringList m_columnCaptions;
    QList<int> m_columnWidths;
    TViewStyle m_viewStyle = vsReport;
};
