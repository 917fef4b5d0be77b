#pragma once

#include "platform/Memory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace Catalogue {

// The catalogue's songs in memory, one row a line: the song's name is the
// row's caption, its path the caption's one sub-item. A library of 1,000,000
// songs must cost little more than its catalogue file, so the rows view the
// file's UTF-8 text, which they keep (shared, not copied): a row takes 8
// bytes and owns no allocation, and a cell turns into UTF-16 only when it is
// read or drawn. The few rows that cannot view the text (a field too long
// for the compact row, a caption edited in place) hold their own.
class SongRows final
{
public:
    int count() const { return int(m_rows.size()); }
    // Makes room for this many rows in all, so that filling them moves none.
    void reserve(int rows);
    void clear();

    // A block of UTF-8 text for the rows to view. The slices given to
    // addText() must be valid UTF-8 inside a block kept here.
    void keepText(QByteArray text);
    // Appends a row with that caption, and with that first sub-item; returns
    // its index.
    int addText(QByteArrayView caption);
    int addText(QByteArrayView caption, QByteArrayView subItem);
    // Appends a row with an empty caption and no sub-item.
    int add();
    // Gives back the kept text that no row views (separators, line ends,
    // text before a sub-item that ends with its caption): what the rows
    // view moves together. Only for a single kept text that the rows alone
    // hold and view in order; otherwise nothing changes.
    void squeezeKeptText();

    // Every read raises "List index out of bounds (index)" for a row or
    // sub-item that is not there.
    QString caption(int row) const;
    // The caption as the row stores it, without a copy: UTF-8 for a row
    // that views kept text, UTF-16 otherwise. Valid until the rows change.
    struct StoredText {
        bool isUtf8 = false;
        QByteArrayView utf8;
        QStringView utf16;
    };
    StoredText storedCaption(int row) const;
    int subItemCount(int row) const;
    QString subItem(int row, int index) const;

    // A caption edited in place; the row keeps its sub-item.
    void setCaption(int row, QStringView caption);

private:
    static constexpr quint32 NoCells = 0xFFFFFFFFu;
    static constexpr quint32 LongestSlice = 0x7FFF;
    // How a row holds its text. A row that views kept text finds its
    // sub-item either one byte (the separator) after its caption or around
    // it, the caption being the sub-item's end, as a song's name ends its
    // path. Rows whose slices fit neither hold their own cells.
    enum Kind : quint32 { OwnCells, KeptCaption, KeptSubItemAfterCaption, KeptCaptionEndingSubItem };
    struct Row {
        // A row that views kept text: where its text starts (the caption,
        // or the sub-item that ends with it), counted through the kept texts
        // one after another. Otherwise which entry of m_ownCells holds its
        // cells; NoCells: an empty caption and no sub-item.
        quint32 at = NoCells;
        quint32 captionBytes : 15 = 0;
        quint32 subItemBytes : 15 = 0;
        quint32 kind : 2 = OwnCells;
    };
    static_assert(sizeof(Row) == 8);

    const Row &at(int row) const;
    int appendRow(const Row &row);
    // A row that holds its own cells, the caption first.
    Row ownRow(QStringList cells);
    // A row that views kept text: its text from its start, as far as the
    // row views it.
    QByteArrayView keptText(const Row &row) const;
    static quint32 keptLength(const Row &row);
    QByteArrayView keptCaption(const Row &row) const;
    QByteArrayView keptSubItem(const Row &row) const;
    // The offset of a slice that lies whole in one kept text, counted
    // through the kept texts one after another; false for one that does not.
    bool keptOffset(QByteArrayView slice, quint64 &offset) const;
    int subItemsOf(const Row &row) const;
    QString cellText(const Row &row, int index) const;

    std::vector<Row, Memory::HugePageAllocator<Row>> m_rows;
    // Each own row's caption, then its sub-item if it has one.
    std::vector<QStringList> m_ownCells;
    std::vector<QByteArray> m_texts;
    // Where each kept text starts, counted through them one after another.
    std::vector<quint64> m_textStarts;
};

} // namespace Catalogue
