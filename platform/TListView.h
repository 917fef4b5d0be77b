#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QTreeView>

#include <memory>
#include <vector>

// The rows of a report-style list view: a caption and its sub-items.
class TListItems final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TListItems(QObject *parent = nullptr);

    int count() const { return int(m_rows.size()); }
    // Makes room for this many rows in all, so that filling them moves none.
    void reserve(int rows);
    // Appends an empty row and returns its index.
    int add();
    void clear();

    // Rows that view a block of UTF-8 text instead of holding their own: the
    // list keeps the block (shared, not copied), and a cell turns into
    // UTF-16 only when it is read or drawn, so that a large list costs
    // little more than its text. The slices given to addText() must be
    // valid UTF-8 inside a block that keepText() was given.
    void keepText(const QByteArray &text);
    // Appends a row with that caption, and with that first sub-item.
    int addText(QByteArrayView caption);
    int addText(QByteArrayView caption, QByteArrayView subItem);
    // UTF-8 as the text of a cell: every leading U+FEFF is part of it.
    static QString textFromUtf8(QByteArrayView utf8);

    QString caption(int row) const;
    // The caption as the row stores it, without a copy: UTF-8 for a row
    // that views a kept text, UTF-16 otherwise. Valid until the rows change.
    struct StoredText {
        bool isUtf8 = false;
        QByteArrayView utf8;
        QStringView utf16;
    };
    StoredText storedCaption(int row) const;
    void setCaption(int row, QStringView caption);
    void addSubItem(int row, QStringView text);
    int subItemCount(int row) const;
    // Raises "List index out of bounds (index)" past the last sub-item.
    QString subItem(int row, int index) const;

    // Between these, rows change without telling the view row by row.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateCount > 0; }

    void setColumnCount(int columns);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // A library of 100,000 songs must cost little more than its catalogue
    // file, so a row owns no allocation. Either it views its caption and
    // first sub-item in a kept UTF-8 text, or its cells (the caption, then
    // the sub-items) stand one after another in large shared blocks of
    // UTF-16, each cell as its length in two code units followed by its
    // code units.
    struct Row {
        // The UTF-16 cells, or the UTF-8 caption; nullptr: an empty caption
        // and no sub-items.
        const void *text = nullptr;
        // A UTF-8 row's caption length, and where its sub-item starts (from
        // the caption's start) and how long it is.
        quint32 captionBytes = 0;
        quint32 subItemStart = 0;
        quint32 subItemBytes = 0;
        quint32 subItems : 31 = 0;
        quint32 utf8 : 1 = 0;
    };
    struct FreeBlock {
        void operator()(char16_t *data) const;
    };
    struct Block {
        std::unique_ptr<char16_t[], FreeBlock> data;
        size_t size = 0;
        size_t used = 0;
    };
    const Row &at(int row) const;
    int appendRow(const Row &row);
    QString cellText(const Row &row, int index) const;
    // For UTF-16 rows.
    QStringView cell(const Row &row, int index) const;
    size_t runLength(const Row &row) const;
    // Gives the row its cells again with one cell replaced (index within
    // the row) or added (index == 1 + subItems).
    void writeCell(int row, int index, QStringView text);
    char16_t *allocate(size_t units);

    std::vector<Row> m_rows;
    std::vector<Block> m_blocks;
    std::vector<QByteArray> m_texts;
    int m_columns = 1;
    int m_updateCount = 0;
};

// A list view, in report style unless told otherwise: no header, whole-row
// selection, one selected row at most, captions editable in place. It holds
// many rows lightly.
class TListView : public QTreeView
{
    Q_OBJECT

public:
    enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

    explicit TListView(QWidget *parent = nullptr);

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
