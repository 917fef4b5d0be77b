// The song search: FindSongItem reads each caption where its row stores it,
// in UTF-16 or in UTF-8, and must give what the literal matching rule gives
// over a table of tricky texts, on a view's own rows and on the catalogue's.
#include "catalogue/SongList.h"
#include "platform/TListView.h"
#include "player/windows/SongCatalogue.h"
#include "player/windows/UFormSong.h"
#include "TestSupport.h"

#include <QLineEdit>

class TstCatalogueFind final : public QObject
{
    Q_OBJECT

private slots:
    void findAgreesWithTheLiteralRule_data();
    void findAgreesWithTheLiteralRule();
    void findsACaptionEditedInPlace();
};

namespace {

// The matching rule as it is written: fold a to z, and nothing else, to upper
// case in both texts, then look for the text as one contiguous run of code
// units. An empty text matches nothing.
int literalFind(const QStringList &captions, const QString &text)
{
    auto fold = [](QString s) {
        for (QChar &c : s) {
            if (c.unicode() >= u'a' && c.unicode() <= u'z')
                c = QChar(c.unicode() - (u'a' - u'A'));
        }
        return s;
    };
    if (text.isEmpty())
        return -1;
    const QString needle = fold(text);
    for (qsizetype row = 0; row < captions.size(); ++row) {
        const QString haystack = fold(captions[row]);
        for (qsizetype i = 0; i + needle.size() <= haystack.size(); ++i) {
            if (QStringView(haystack).sliced(i, needle.size()) == QStringView(needle))
                return int(row);
        }
    }
    return -1;
}

} // namespace

void TstCatalogueFind::findAgreesWithTheLiteralRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");

    QTest::newRow("ASCII folds both ways") << "kIsS mE" << 0;
    QTest::newRow("É is not é") << QString::fromUtf8("ÉTÉ") << -1;
    QTest::newRow("é exactly") << QString::fromUtf8("été") << 1;
    QTest::newRow("ß is not SS") << "STRASSE" << -1;
    QTest::newRow("ß exactly, letters around it fold") << QString::fromUtf8("STRAßE") << 2;
    QTest::newRow("ﬁ is not fi") << "fire" << -1;
    QTest::newRow("ﬁ exactly") << QString::fromUtf8("ﬁre") << 3;
    QTest::newRow("dotless ı is not i") << "KIRMIZI" << -1;
    QTest::newRow("dotless ı exactly") << QString::fromUtf8("kırmızı") << 4;
    QTest::newRow("Kelvin sign is not K") << "kelvin" << -1;
    QTest::newRow("Kelvin sign exactly") << QString::fromUtf8("\u212Aelvin") << 5;
    QTest::newRow("Thai exactly") << QString::fromUtf8("คู่คอง") << 6;
    QTest::newRow("Thai without its tone mark") << QString::fromUtf8("คูคอง") << -1;
    QTest::newRow("emoji as a surrogate pair") << QString::fromUtf8("\U0001F3A4") << 7;
    QTest::newRow("half of a surrogate pair is a code unit") << QString(QChar(0xDFA4)) << 7;
    QTest::newRow("another emoji") << QString::fromUtf8("\U0001F3A5") << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("blank") << " " << 0;
    QTest::newRow("in the last row only") << "zz last" << 8;
    QTest::newRow("longer than every caption") << QString(300, u'a') << -1;
}

// FindSongItem reads the captions in place, in UTF-16 or in UTF-8; over a
// table of tricky texts it gives what the literal rule gives, also past the
// first storage blocks.
void TstCatalogueFind::findAgreesWithTheLiteralRule()
{
    QFETCH(QString, text);
    QFETCH(int, row);

    QStringList captions = {
        QStringLiteral("Kiss Me.avi"),
        QString::fromUtf8("été.avi"),
        QString::fromUtf8("straße.avi"),
        QString::fromUtf8("ﬁre.avi"),
        QString::fromUtf8("kırmızı.avi"),
        QString::fromUtf8("\u212Aelvin.avi"),
        QString::fromUtf8("คู่คอง [khou kong].avi"),
        QString::fromUtf8("\U0001F3A4 sing.avi"),
    };
    // Filler that matches none of the texts, so the last row sits far back.
    for (int i = 0; i < 5000; ++i)
        captions << QStringLiteral("%1 Yyy Qqq.mp4").arg(i, 40, 10, QChar(u'0'));
    captions << QStringLiteral("ZZ LAST.avi");
    const int lastRow = int(captions.size()) - 1;
    if (row == 8)
        row = lastRow;

    QCOMPARE(literalFind(captions, text), row);
    // The same over the view's own rows, over catalogue rows that view the
    // file's UTF-8, as the loader adds them, and over catalogue rows whose
    // captions were edited, which hold UTF-16.
    enum Rows { Own, Kept, Edited };
    for (const Rows rows : {Own, Kept, Edited}) {
        TListView view;
        view.addColumn(QStringLiteral("Song Name"), 850);
        view.addColumn(QStringLiteral("Song Path"), 0);
        const QString path = QStringLiteral(".\\VIDEO\\x.avi");
        if (rows == Own) {
            for (const QString &caption : captions) {
                const int r = view.items().add();
                view.items().setCaption(r, caption);
                view.items().addSubItem(r, path);
            }
        } else {
            SongListOf(&view).refill([&](Catalogue::SongRows &songs) {
                QByteArray text8;
                for (const QString &caption : captions)
                    text8 += caption.toUtf8() + ';' + path.toUtf8() + '\n';
                songs.keepText(text8);
                qsizetype at = 0;
                for (const QString &caption : captions) {
                    const qsizetype length = caption.toUtf8().size();
                    songs.addText(QByteArrayView(text8).sliced(at, length),
                                  QByteArrayView(text8).sliced(at + length + 1, path.size()));
                    if (rows == Edited)
                        songs.setCaption(songs.count() - 1, caption);
                    at += length + 1 + path.size() + 1;
                }
            });
            QCOMPARE(SongListOf(&view).rows().storedCaption(0).isUtf8, rows == Kept);
        }
        QCOMPARE(view.model()->index(lastRow, 0).data().toString(), captions.last());
        QCOMPARE(FindSongItem(&view, text, 1), row);
    }
}

// A caption edited in place in the catalogue's list, as a person edits it
// (F2, the new text, Enter), is the caption that the search then finds;
// the old one is gone, and the path stays.
void TstCatalogueFind::findsACaptionEditedInPlace()
{
    TemporaryCurrentDir dir;
    dir.write(QStringLiteral("Songs.list"), "a.avi;.\\VIDEO\\a.avi\r\nb.avi;.\\VIDEO\\b.avi\r\n");
    TListView view;
    view.addColumn(QStringLiteral("Song Name"), 850);
    view.addColumn(QStringLiteral("Song Path"), 0);
    LoadSongList(&view, QStringLiteral("./Songs.list"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setSelectedRow(1);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_F2);
    auto *editor = view.findChild<QLineEdit *>();
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Zebra.avi"));
    QTest::keyClick(editor, Qt::Key_Return);

    const Catalogue::SongRows &songs = SongListOf(&view).rows();
    QTRY_COMPARE(songs.caption(1), QStringLiteral("Zebra.avi"));
    QCOMPARE(songs.subItem(1, 0), QStringLiteral(".\\VIDEO\\b.avi"));
    QCOMPARE(FindSongItem(&view, QStringLiteral("zebra"), 1), 1);
    QCOMPARE(FindSongItem(&view, QStringLiteral("b.avi"), 1), -1);
}

CANTORA_TEST_MAIN(TstCatalogueFind)
#include "tst_catalogue_find.moc"
