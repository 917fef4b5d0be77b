// The list view and its own rows, such as the queue's: the rows are held to
// a plain model of what they must say, a batch update tells the view once,
// and the view shows either its own rows or the catalogue's.
#include "catalogue/SongList.h"
#include "platform/Errors.h"
#include "platform/TListView.h"
#include "player/windows/SongCatalogue.h"
#include "RowSteps.h"
#include "TestSupport.h"

#include <QSignalSpy>

namespace {

using RowSteps::Model;
using Step = RowSteps::Step<TListItems>;
using Steps = RowSteps::Steps<TListItems>;

using RowSteps::add;
using RowSteps::clear;
using RowSteps::copyCaption;
using RowSteps::reserve;

Step caption(int row, const QString &text)
{
    return RowSteps::setCaption(row, text);
}

Step subItem(int row, const QString &text)
{
    return [row, text](TListItems &items, Model &model) {
        items.addSubItem(row, text);
        model[size_t(row)] << text;
    };
}

// A caption edited in place, as the view edits it.
Step edit(int row, const QString &text)
{
    return [row, text](TListItems &items, Model &model) {
        QVERIFY(items.setData(items.index(row, 0), text, Qt::EditRole));
        model[size_t(row)][0] = text;
    };
}

// Rows filled one after another, as the queue fills them.
Steps filled(int rows, int length)
{
    Steps steps;
    for (int row = 0; row < rows; ++row) {
        const QString name = QString::number(row).rightJustified(length, u'x');
        steps << add() << caption(row, name) << subItem(row, QStringLiteral(".\\VIDEO\\") + name);
    }
    return steps;
}

} // namespace

Q_DECLARE_METATYPE(Steps)

class TstListItems final : public QObject
{
    Q_OBJECT

private slots:
    void rowsHoldWhatWasWritten_data();
    void rowsHoldWhatWasWritten();
    void missingCellsRaise();
    void viewShowsEitherRows_data();
    void viewShowsEitherRows();
    void batchUpdateTellsTheViewOnce();
};

void TstListItems::rowsHoldWhatWasWritten_data()
{
    QTest::addColumn<Steps>("steps");

    const QString thai = QStringLiteral("\u0E04\u0E39\u0E48\u0E04\u0E2D\u0E07");
    QTest::newRow("filled in order") << filled(3, 10);
    QTest::newRow("sub-item before the caption") << Steps{add(), subItem(0, "p"), caption(0, "c")};
    QTest::newRow("earlier row changed after later rows")
        << Steps{add(), add(), caption(0, "a"), caption(1, "b"), subItem(1, "pb"), caption(0, "A!"), subItem(0, "pa")};
    QTest::newRow("caption replaced, sub-items kept")
        << Steps{add(), caption(0, "old"), subItem(0, "s1"), subItem(0, "s2"), caption(0, "a much longer caption")};
    QTest::newRow("sub-item added to an earlier row")
        << Steps{add(), caption(0, "a"), subItem(0, "s1"), add(), caption(1, "b"), subItem(0, "s2")};
    QTest::newRow("caption edited in place") << Steps{add(), caption(0, "typo"), subItem(0, "p"), edit(0, "fixed")};
    QTest::newRow("empty texts") << Steps{add(), caption(0, ""), subItem(0, ""), subItem(0, "x")};
    QTest::newRow("never written") << Steps{add(), add(), caption(1, "b")};
    QTest::newRow("longer than 65,535 code units")
        << Steps{add(), caption(0, QString(70000, u'x')), subItem(0, QString(65536, u'y')), add(), caption(1, "z")};
    QTest::newRow("Thai, surrogate pairs and lone surrogates kept unit for unit")
        << Steps{add(), caption(0, thai + QStringLiteral(" \U0001F3A4 ") + QChar(0xD800) + QChar(0xDFFF)),
                 subItem(0, QString(QChar(0xDC00)))};
    QTest::newRow("caption copied from another row of the same list")
        << (filled(2000, 60) << copyCaption(5, 1999) << copyCaption(1999, 0) << copyCaption(7, 7));
    QTest::newRow("cleared and filled again") << (filled(50, 20) << clear() << filled(3, 5));
    QTest::newRow("many rows") << filled(20000, 50);
    QTest::newRow("room reserved, then filled") << (Steps{reserve(3000)} << filled(3000, 30));
    QTest::newRow("less room reserved than filled") << (Steps{reserve(10)} << filled(100, 30) << reserve(5));
}

// After every table's steps each row says exactly what the plain model says,
// through the accessors and through the model that the view reads.
void TstListItems::rowsHoldWhatWasWritten()
{
    QFETCH(Steps, steps);
    TListView view;
    view.addColumn(QStringLiteral("Song Name"), 850);
    view.addColumn(QStringLiteral("Song Path"), 0);
    TListItems &items = view.items();
    Model model;
    RowSteps::apply(steps, items, model);
    if (QTest::currentTestFailed())
        return;
    RowSteps::compare(items, *view.model(), model);
}

// Reading past the cells raises the list's error with the index asked for.
void TstListItems::missingCellsRaise()
{
    TListItems items;
    const int row = items.add();
    items.setCaption(row, QStringLiteral("only a caption"));
    RowSteps::eachRaises({
        {[&] { items.subItem(row, 0); }, QStringLiteral("List index out of bounds (0)")},
        {[&] { items.subItem(row, 1); }, QStringLiteral("List index out of bounds (1)")},
        {[&] { items.subItem(row, -1); }, QStringLiteral("List index out of bounds (-1)")},
        {[&] { items.caption(1); }, QStringLiteral("List index out of bounds (1)")},
        {[&] { items.setCaption(-1, u"x"); }, QStringLiteral("List index out of bounds (-1)")},
        {[&] { items.addSubItem(3, u"x"); }, QStringLiteral("List index out of bounds (3)")},
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(items.subItemCount(row), 0);
}

// Rows added and changed between beginUpdate and endUpdate reach the view as
// one reset at the outermost end, not row by row; until then the view is
// told of no rows, since it still believes the count from before the reset.
void TstListItems::batchUpdateTellsTheViewOnce()
{
    TListItems items;
    items.setCaption(items.add(), u"before");
    QSignalSpy inserted(&items, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&items, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&items, &QAbstractItemModel::modelReset);
    items.beginUpdate();
    items.beginUpdate();
    items.setCaption(items.add(), u"a");
    items.addSubItem(1, u"p");
    items.endUpdate();
    QVERIFY(items.isUpdating());
    QCOMPARE(items.rowCount(), 0);
    QCOMPARE(reset.count(), 0);
    items.endUpdate();
    QVERIFY(!items.isUpdating());
    QCOMPARE(items.rowCount(), 2);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(changed.count(), 0);
    items.endUpdate(); // one too many changes nothing
    QCOMPARE(reset.count(), 1);
    QCOMPARE(items.subItem(1, 0), QStringLiteral("p"));
}

// The view shows either its own rows or the catalogue's, in its own columns:
// the hidden path column stays hidden, and selecting and scrolling reach
// the rows shown.
void TstListItems::viewShowsEitherRows_data()
{
    QTest::addColumn<bool>("catalogue");
    QTest::newRow("own rows") << false;
    QTest::newRow("catalogue rows") << true;
}

void TstListItems::viewShowsEitherRows()
{
    QFETCH(bool, catalogue);
    TListView view;
    view.addColumn(QStringLiteral("Song Name"), 850);
    view.addColumn(QStringLiteral("Song Path"), 0);
    if (catalogue) {
        SongListOf(&view).refill([](Catalogue::SongRows &songs) {
            for (const char *line : {"a;.\\VIDEO\\a", "b;.\\VIDEO\\b", "c;.\\VIDEO\\c"}) {
                const QByteArray kept(line); // shared with the rows, not copied
                songs.keepText(kept);
                songs.addText(QByteArrayView(kept).first(1), QByteArrayView(kept).sliced(2));
            }
        });
    } else {
        for (const char *caption : {"a", "b", "c"})
            view.items().setCaption(view.items().add(), QString::fromLatin1(caption));
    }
    QCOMPARE(view.model()->rowCount(), 3);
    QCOMPARE(view.model()->columnCount(), 2);
    QCOMPARE(view.columnWidth(0), 850);
    QVERIFY(view.isColumnHidden(1));
    view.setSelectedRow(1);
    QCOMPARE(view.selectedRow(), 1);
    QCOMPARE(view.currentIndex().data().toString(), QStringLiteral("b"));
    view.setSelectedRow(-1);
    QCOMPARE(view.selectedRow(), -1);
}

CANTORA_TEST_MAIN(TstListItems)
#include "tst_listitems.moc"
