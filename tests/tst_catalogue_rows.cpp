// The catalogue's rows at library scale: rows view the file's UTF-8 text in
// 8 bytes each, and the search reads their captions there without copying.
// These tests hold the rows to a plain model of what they must say, through
// the rows' own accessors and through the model that the list view reads.
#include "catalogue/CatalogueFormat.h"
#include "catalogue/SongList.h"
#include "platform/Errors.h"
#include "RowSteps.h"
#include "TestSupport.h"

#include <QSignalSpy>

#include <algorithm>
#include <vector>

namespace {

using Rows = Catalogue::SongRows;
using RowSteps::Model;
using Step = RowSteps::Step<Rows>;
using Steps = RowSteps::Steps<Rows>;

using RowSteps::add;
using RowSteps::clear;
using RowSteps::copyCaption;
using RowSteps::reserve;

// One row of keptLines(), which views a line of the kept text.
void addLine(Rows &rows, Model &model, QByteArrayView line)
{
    const qsizetype semicolon = line.indexOf(';');
    const int row = int(model.size());
    if (semicolon < 0) {
        QCOMPARE(rows.addText(line), row);
    } else {
        const QByteArrayView caption = line.first(semicolon);
        const QByteArrayView path = line.sliced(semicolon + 1);
        QCOMPARE(path.endsWith(caption) ? rows.addText(path.last(caption.size()), path) : rows.addText(caption, path),
                 row);
    }
    model.push_back(Catalogue::fieldText(line).split(u';'));
}

// A row that views a kept UTF-8 line of its own: its caption, and its first
// sub-item after the first ";" when there is one.
Step addText(const QString &line)
{
    return [line](Rows &rows, Model &model) {
        const QByteArray text = line.toUtf8();
        rows.keepText(text); // shared: the slices below lie inside the kept text
        const qsizetype semicolon = text.indexOf(';');
        const QByteArrayView view(text);
        if (semicolon < 0) {
            QCOMPARE(rows.addText(view), int(model.size()));
            model.push_back(QStringList{line});
        } else {
            QCOMPARE(rows.addText(view.first(semicolon), view.sliced(semicolon + 1)), int(model.size()));
            model.push_back(line.split(u';'));
        }
    };
}

// Rows that view one kept text of lines, which the rows alone hold, added
// as the catalogue reader adds them: a caption that ends the sub-item is
// viewed there.
Step keptLines(const QStringList &lines, bool lastFirst = false)
{
    return [joined = lines.join(u'\n'), lastFirst](Rows &rows, Model &model) {
        QByteArray text = joined.toUtf8();
        std::vector<QByteArrayView> views;
        for (qsizetype at = 0; at <= text.size();) {
            const qsizetype end = text.indexOf('\n', at) < 0 ? text.size() : text.indexOf('\n', at);
            views.push_back(QByteArrayView(text.constData() + at, end - at));
            at = end + 1;
        }
        rows.keepText(std::move(text)); // the views stay valid: the bytes do not move
        if (lastFirst)
            std::reverse(views.begin(), views.end());
        for (const QByteArrayView line : views) {
            addLine(rows, model, line);
            if (QTest::currentTestFailed())
                return;
        }
    };
}

Step squeeze()
{
    return [](Rows &rows, Model &) { rows.squeezeKeptText(); };
}

// A caption edited in place.
Step edit(int row, const QString &text)
{
    return RowSteps::setCaption(row, text);
}

// Lines as Cuelist writes them: the name, then a path that ends with it.
QStringList songLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const QString name = QString::number(i).rightJustified(30, u'x') + QStringLiteral(".avi");
        lines << name + QStringLiteral(";.\\VIDEO\\") + name;
    }
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(Steps)

class TstCatalogueRows final : public QObject
{
    Q_OBJECT

private slots:
    void rowsHoldWhatWasWritten_data();
    void rowsHoldWhatWasWritten();
    void missingCellsRaise();
    void onlyCaptionsAreEdited();
    void refillEndsHoweverItEnds();
};

void TstCatalogueRows::rowsHoldWhatWasWritten_data()
{
    QTest::addColumn<Steps>("steps");

    const QString thai = QStringLiteral("\u0E04\u0E39\u0E48\u0E04\u0E2D\u0E07");
    QTest::newRow("rows that view kept text")
        << Steps{addText("a.avi;.\\VIDEO\\a.avi"), addText(thai + ".mp4;.\\VIDEO\\" + thai + ".mp4"),
                 addText("only a caption"), addText(";")};
    // Only the very start of a file holds a byte-order mark; in a field
    // every U+FEFF is text.
    QTest::newRow("leading U+FEFF is text") << Steps{addText(QStringLiteral("\uFEFF\uFEFFa;\uFEFFb")),
                                                     keptLines({QStringLiteral("\uFEFFc;.\\\uFEFFc")})};
    QTest::newRow("kept rows edited, one of them twice")
        << Steps{addText("a;pa"), addText("b;pb"), addText("c"), edit(0, "A"), edit(1, "B"), edit(2, "C"),
                 edit(0, "A again")};
    QTest::newRow("kept and own rows mixed, copied, cleared")
        << Steps{addText("kept;p"), add(), copyCaption(0, 1), clear(), addText("again;q"),
                 keptLines(songLines(3))};
    QTest::newRow("Thai, surrogate pairs and lone surrogates edited in, kept unit for unit")
        << Steps{keptLines(songLines(2)),
                 edit(1, thai + QStringLiteral(" \U0001F3A4 ") + QChar(0xD800) + QChar(0xDFFF)), edit(0, "")};
    const QStringList lines{QStringLiteral("a.avi;.\\VIDEO\\a.avi"),
                            QStringLiteral("b.avi;.\\VIDEO\\other.avi"),
                            QStringLiteral("only a caption"),
                            thai + QStringLiteral(";.\\VIDEO\\") + thai,
                            QStringLiteral("x;x"),
                            QStringLiteral(";")};
    QTest::newRow("one kept text squeezed, then edited and added to")
        << Steps{keptLines(lines), squeeze(), edit(1, "B"), edit(2, "C"), edit(3, "D"),
                 keptLines({QStringLiteral("c;.\\c")}), squeeze(), add(), copyCaption(0, 7)};
    QTest::newRow("own rows among the kept ones, squeezed")
        << Steps{add(), edit(0, "own"), keptLines(lines), add(), edit(7, "own too"), squeeze(), squeeze()};
    QTest::newRow("kept rows not in the text's order, squeezed") << Steps{keptLines(lines, true), squeeze()};
    // A row that views kept text holds each field's length in 15 bits; a
    // longer field makes the row hold its own copy.
    QTest::newRow("kept fields at and past the compact row's longest")
        << Steps{addText(QString(32767, u'c') + u';' + QString(32767, u'p')),
                 addText(QString(32768, u'c') + QStringLiteral(";p")),
                 addText(QStringLiteral("c;") + QString(32768, u'p')), addText(QString(70000, u'c')),
                 edit(1, "short again")};
    QTest::newRow("many rows, squeezed") << Steps{keptLines(songLines(20000)), squeeze()};
    QTest::newRow("room reserved, then filled") << Steps{reserve(3000), keptLines(songLines(3000)), squeeze()};
    QTest::newRow("less room reserved than filled") << Steps{reserve(10), keptLines(songLines(100)), reserve(5)};
}

// After every table's steps each row says exactly what the plain model says,
// through the accessors, the stored caption that the search reads, and the
// model that the view reads.
void TstCatalogueRows::rowsHoldWhatWasWritten()
{
    QFETCH(Steps, steps);
    Catalogue::SongList songs;
    Model model;
    songs.refill([&](Rows &rows) { RowSteps::apply(steps, rows, model); });
    if (QTest::currentTestFailed())
        return;
    RowSteps::compare(songs.rows(), songs, model, [&](int row, const QString &caption) {
        const Rows::StoredText stored = songs.rows().storedCaption(row);
        QCOMPARE(stored.isUtf8 ? Catalogue::fieldText(stored.utf8) : stored.utf16.toString(), caption);
    });
}

// Reading past the rows or their cells raises the list's error with the
// index asked for.
void TstCatalogueRows::missingCellsRaise()
{
    Catalogue::SongRows rows;
    const QByteArray text("only a caption\na;b");
    rows.keepText(text);
    const int alone = rows.addText(QByteArrayView(text).first(14));
    const int both = rows.addText(QByteArrayView(text).sliced(15, 1), QByteArrayView(text).sliced(17, 1));
    const int empty = rows.add();
    RowSteps::eachRaises({
        {[&] { rows.subItem(alone, 0); }, QStringLiteral("List index out of bounds (0)")},
        {[&] { rows.subItem(both, 1); }, QStringLiteral("List index out of bounds (1)")},
        {[&] { rows.subItem(both, -1); }, QStringLiteral("List index out of bounds (-1)")},
        {[&] { rows.subItem(empty, 0); }, QStringLiteral("List index out of bounds (0)")},
        {[&] { rows.caption(3); }, QStringLiteral("List index out of bounds (3)")},
        {[&] { rows.storedCaption(-1); }, QStringLiteral("List index out of bounds (-1)")},
        {[&] { rows.subItemCount(3); }, QStringLiteral("List index out of bounds (3)")},
        {[&] { rows.setCaption(4, u"x"); }, QStringLiteral("List index out of bounds (4)")},
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rows.subItemCount(alone), 0);
    QCOMPARE(rows.subItemCount(both), 1);
}

// In the view a caption can be edited in place, as in any list view, and
// the view hears of it; the path cannot.
void TstCatalogueRows::onlyCaptionsAreEdited()
{
    Catalogue::SongList songs;
    songs.refill([](Catalogue::SongRows &rows) {
        const QByteArray text("a.avi;.\\VIDEO\\a.avi");
        rows.keepText(text);
        rows.addText(QByteArrayView(text).sliced(14), QByteArrayView(text).sliced(6));
    });
    QVERIFY(songs.flags(songs.index(0, 0)) & Qt::ItemIsEditable);
    QVERIFY(!(songs.flags(songs.index(0, 1)) & Qt::ItemIsEditable));

    QSignalSpy changed(&songs, &QAbstractItemModel::dataChanged);
    QVERIFY(!songs.setData(songs.index(0, 1), QStringLiteral("elsewhere"), Qt::EditRole));
    QVERIFY(!songs.setData(songs.index(0, 0), QStringLiteral("b.avi"), Qt::DisplayRole));
    QCOMPARE(changed.count(), 0);
    QVERIFY(songs.setData(songs.index(0, 0), QStringLiteral("b.avi"), Qt::EditRole));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(songs.rows().caption(0), QStringLiteral("b.avi"));
    QCOMPARE(songs.rows().subItem(0, 0), QStringLiteral(".\\VIDEO\\a.avi"));
}

// A refill empties the rows first, and the view hears of it once, at the
// end, also when the fill fails part-way; the rows added before the failure
// stay.
void TstCatalogueRows::refillEndsHoweverItEnds()
{
    Catalogue::SongList songs;
    songs.refill([](Catalogue::SongRows &rows) { rows.add(); });
    QSignalSpy resetting(&songs, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&songs, &QAbstractItemModel::modelReset);
    try {
        songs.refill([](Catalogue::SongRows &rows) {
            QCOMPARE(rows.count(), 0);
            rows.add();
            rows.add();
            throw EListError(0);
        });
        QFAIL("the error did not come through");
    } catch (const EListError &) {
    }
    QCOMPARE(resetting.count(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(songs.rowCount(), 2);
}

CANTORA_TEST_MAIN(TstCatalogueRows)
#include "tst_catalogue_rows.moc"
