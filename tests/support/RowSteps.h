#pragma once

#include "platform/Errors.h"

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <initializer_list>
#include <vector>

// A table-driven check of a store of rows (the catalogue's SongRows, a list
// view's TListItems): each step is done to the rows and to a plain model of
// what they must then hold, and at the end every row is compared with the
// model. The steps that every store takes are here; a test adds its own.
namespace RowSteps {

// What the rows must hold: each row its caption, then its sub-items.
using Model = std::vector<QStringList>;

// One step: what it does to the rows, and what it makes of the model.
template <class Rows>
using Step = std::function<void(Rows &rows, Model &model)>;
template <class Rows>
using Steps = QList<Step<Rows>>;

// The steps that every store takes, for either kind of rows.

// A row as a line without fields leaves it: no caption, no path.
inline auto add()
{
    return [](auto &rows, Model &model) {
        QCOMPARE(rows.add(), int(model.size()));
        model.push_back(QStringList{QString()});
    };
}

inline auto setCaption(int row, const QString &text)
{
    return [row, text](auto &rows, Model &model) {
        rows.setCaption(row, text);
        model[size_t(row)][0] = text;
    };
}

// Another row's caption, as the rows give it.
inline auto copyCaption(int from, int to)
{
    return [from, to](auto &rows, Model &model) {
        rows.setCaption(to, rows.caption(from));
        model[size_t(to)][0] = model[size_t(from)][0];
    };
}

inline auto clear()
{
    return [](auto &rows, Model &model) {
        rows.clear();
        model.clear();
    };
}

inline auto reserve(int count)
{
    return [count](auto &rows, Model &) { rows.reserve(count); };
}

// Does the steps in order; stops at the first that fails.
template <class Rows>
void apply(const Steps<Rows> &steps, Rows &rows, Model &model)
{
    for (const Step<Rows> &step : steps) {
        step(rows, model);
        if (QTest::currentTestFailed())
            return;
    }
}

// Each row says exactly what the model says, through the rows' accessors
// and through the item model that a view reads (its caption, then its
// first sub-item); caption checks anything more that a store keeps of a
// row's caption.
template <class Rows>
void compare(const Rows &rows, const QAbstractItemModel &shown, const Model &model,
             const std::function<void(int row, const QString &caption)> &caption = {})
{
    QCOMPARE(rows.count(), int(model.size()));
    QCOMPARE(shown.rowCount(), int(model.size()));
    for (int row = 0; row < rows.count(); ++row) {
        const QStringList &cells = model[size_t(row)];
        QCOMPARE(rows.caption(row), cells[0]);
        if (caption) {
            caption(row, cells[0]);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(rows.subItemCount(row), int(cells.size()) - 1);
        for (int sub = 0; sub + 1 < cells.size(); ++sub)
            QCOMPARE(rows.subItem(row, sub), cells[sub + 1]);
        QCOMPARE(shown.data(shown.index(row, 0), Qt::DisplayRole).toString(), cells[0]);
        QCOMPARE(shown.data(shown.index(row, 1), Qt::DisplayRole).toString(), cells.value(1));
    }
}

// A read past the rows or their cells, and the message of the list's error
// that it must raise.
struct Raises
{
    std::function<void()> read;
    QString message;
};

// Each read raises the list's error, with its message.
inline void eachRaises(std::initializer_list<Raises> reads)
{
    for (const Raises &r : reads) {
        try {
            r.read();
            QFAIL(qPrintable(QStringLiteral("no error; expected ") + r.message));
        } catch (const EListError &error) {
            QCOMPARE(error.message(), r.message);
        }
    }
}

} // namespace RowSteps
