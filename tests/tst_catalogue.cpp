// The catalogue reader: what LoadSongList makes of the bytes of Songs.list.
#include "TestSupport.h"

#include "catalogue/SongList.h"
#include "platform/Errors.h"
#include "platform/FileServices.h"
#include "platform/TListView.h"
#include "player/windows/SongCatalogue.h"

#include <QDir>
#include <QSignalSpy>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#endif

namespace {

using Rows = QList<QStringList>; // each row: caption, then its sub-items

Rows rowsOf(TListView &view)
{
    Rows rows;
    const Catalogue::SongRows &items = SongListOf(&view).rows();
    for (int row = 0; row < items.count(); ++row) {
        QStringList cells{items.caption(row)};
        for (int sub = 0; sub < items.subItemCount(row); ++sub)
            cells << items.subItem(row, sub);
        rows << cells;
    }
    return rows;
}

// Loads ./Songs.list into the view; returns the error's text, or an empty string.
QString load(TListView &view)
{
    try {
        LoadSongList(&view, QStringLiteral("./Songs.list"));
    } catch (const Exception &error) {
        return error.message();
    }
    return QString();
}

const QString Thai = QStringLiteral("\u0E04\u0E39\u0E48\u0E04\u0E2D\u0E07");
const QString NoMapping = QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page");

} // namespace

class TestCatalogue final : public QObject
{
    Q_OBJECT

private slots:
    void loads_data();
    void loads();
    void cannotOpen_data();
    void cannotOpen();
    void replacesEarlierRows();
};

void TestCatalogue::loads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("error");

    const Rows ab{{"a", "b"}};
    const Rows abc{{"a", "1"}, {"b", "2"}, {"c", "3"}};

    // Empty text: no rows, no error.
    QTest::newRow("zero bytes") << QByteArray() << Rows() << QString();
    QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF") << Rows() << QString();
    // The mark is not part of the first caption; only one mark is skipped.
    QTest::newRow("mark before caption") << QByteArray("\xEF\xBB\xBF" "a;b\r\n") << ab << QString();
    QTest::newRow("second mark is text") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a;\xEF\xBB\xBF" "b")
                                        << Rows{{QStringLiteral("\uFEFFa"), QStringLiteral("\uFEFFb")}} << QString();

    // Line ends: CR LF, LF, CR, mixed; a final line end adds no row.
    QTest::newRow("CR LF") << QByteArray("a;1\r\nb;2\r\nc;3\r\n") << abc << QString();
    QTest::newRow("LF") << QByteArray("a;1\nb;2\nc;3\n") << abc << QString();
    QTest::newRow("CR") << QByteArray("a;1\rb;2\rc;3\r") << abc << QString();
    QTest::newRow("mixed") << QByteArray("a;1\rb;2\nc;3\r\n") << abc << QString();
    QTest::newRow("last line without end") << QByteArray("a;1\r\nb;2\r\nc;3") << abc << QString();
    // The reader looks for line ends a word of eight bytes at a time: each
    // kind of end at every place in a word, and a last line without one.
    {
        const char *const ends[] = {"\r\n", "\n", "\r"};
        QByteArray bytes;
        Rows rows;
        for (int length = 1; length <= 24; ++length) {
            const QByteArray caption(length, char('a' + length));
            bytes += caption + ";p" + ends[length % 3];
            rows << QStringList{QString::fromLatin1(caption), QStringLiteral("p")};
        }
        bytes += "last line;p";
        rows << QStringList{QStringLiteral("last line"), QStringLiteral("p")};
        QTest::newRow("ends at every place in a word") << bytes << rows << QString();
    }

    // Fields: blanks kept, empty fields dropped, fields after the second ignored.
    QTest::newRow("blanks kept") << QByteArray(" a ; b \r\n") << Rows{{" a ", " b "}} << QString();
    QTest::newRow("tab kept") << QByteArray("\ta;b\t\r\n") << Rows{{"\ta", "b\t"}} << QString();
    QTest::newRow(";a;b") << QByteArray(";a;b\r\n") << ab << QString();
    QTest::newRow("a;;b") << QByteArray("a;;b\r\n") << ab << QString();
    QTest::newRow(";a;;b;") << QByteArray(";a;;b;\r\n") << ab << QString();
    QTest::newRow("third field ignored") << QByteArray("a;b;c\r\n") << ab << QString();
    QTest::newRow("name holding ;") << QByteArray("a;b.avi;.\\VIDEO\\a;b.avi\r\n")
                                    << Rows{{"a", "b.avi"}} << QString();

    // Quotes are ordinary characters: names with apostrophes load whole.
    QTest::newRow("one apostrophe") << QByteArray("Don't Go.avi;.\\VIDEO\\Don't Go.avi\r\nx;.\\VIDEO\\x\r\n")
                                    << Rows{{"Don't Go.avi", ".\\VIDEO\\Don't Go.avi"}, {"x", ".\\VIDEO\\x"}}
                                    << QString();
    QTest::newRow("two apostrophes") << QByteArray("Rock 'n' Roll.avi;.\\VIDEO\\Rock 'n' Roll.avi\r\n")
                                     << Rows{{"Rock 'n' Roll.avi", ".\\VIDEO\\Rock 'n' Roll.avi"}} << QString();
    QTest::newRow("apostrophe in folder") << QByteArray("Song.avi;.\\VIDEO\\Rock'n\\Song.avi\r\n")
                                          << Rows{{"Song.avi", ".\\VIDEO\\Rock'n\\Song.avi"}} << QString();
    QTest::newRow("double quotes") << QByteArray("Say \"Hi;\".avi;x\r\n")
                                   << Rows{{"Say \"Hi", "\".avi", }} << QString();

    // Malformed lines stop the load after their row; later lines are missing.
    QTest::newRow("empty line in the middle") << QByteArray("a;1\r\nb;2\r\n\r\nc;3\r\n")
                                              << Rows{{"a", "1"}, {"b", "2"}, {""}}
                                              << QStringLiteral("List index out of bounds (0)");
    QTest::newRow("LF then CR is two ends") << QByteArray("a;1\n\rb;2\n") << Rows{{"a", "1"}, {""}}
                                            << QStringLiteral("List index out of bounds (0)");
    QTest::newRow("only ;") << QByteArray(";;\r\nb;2\r\n") << Rows{{""}}
                            << QStringLiteral("List index out of bounds (0)");
    QTest::newRow("one field") << QByteArray("a;1\r\nlonely\r\nc;3\r\n") << Rows{{"a", "1"}, {"lonely"}}
                               << QStringLiteral("List index out of bounds (1)");

    // Not UTF-8: the whole load fails and no row is added.
    QTest::newRow("single-byte code page") << QByteArray("a;1\r\nCaf\xE9;2\r\n") << Rows() << NoMapping;
    QTest::newRow("overlong") << QByteArray("a;1\r\n\xC0\xAF;2\r\n") << Rows() << NoMapping;
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF;2") << Rows() << NoMapping;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80;2\r\n") << Rows() << NoMapping;
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80;2\r\n") << Rows() << NoMapping;
    QTest::newRow("lone continuation") << QByteArray("a\x80;2\r\n") << Rows() << NoMapping;
    QTest::newRow("cut off at the end") << QByteArray("a;1\r\nb;\xE0\xB8") << Rows() << NoMapping;
    QTest::newRow("UTF-16 LE with mark") << QByteArray("\xFF\xFE" "a\0;\0b\0\r\0\n\0", 12) << Rows() << NoMapping;
    QTest::newRow("UTF-16 BE with mark") << QByteArray("\xFE\xFF\0a\0;\0b\0\r\0\n", 12) << Rows() << NoMapping;
    // Decoding comes before the cut at U+0000, so bad bytes after it still fail.
    QTest::newRow("bad bytes after NUL") << QByteArray("a;1\r\n\0\xFF", 7) << Rows() << NoMapping;

    // U+0000 ends the text.
    QTest::newRow("NUL ends the text") << QByteArray("a;1\r\nb;2\r\n\0c;3\r\n", 16)
                                       << Rows{{"a", "1"}, {"b", "2"}} << QString();
    QTest::newRow("NUL inside a line") << QByteArray("a;1\0junk\r\nc;3\r\n", 15) << Rows{{"a", "1"}} << QString();

    // Thai names read back unchanged.
    const QString thaiName = Thai + QStringLiteral(" [khou kong].avi");
    const QString thaiPath = QStringLiteral(".\\VIDEO\\") + Thai + u'\\' + thaiName;
    QTest::newRow("Thai") << (thaiName + u';' + thaiPath + QStringLiteral("\r\n")).toUtf8()
                          << Rows{{thaiName, thaiPath}} << QString();
}

// Each table row: the rows that stay in the list and the error raised, if any;
// the view hears of the new rows once either way, so it shows every row.
void TestCatalogue::loads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Rows, rows);
    QFETCH(QString, error);

    TemporaryCurrentDir dir;
    dir.write(QStringLiteral("Songs.list"), bytes);
    TListView view;
    view.addColumn(QString(), 100);
    view.addColumn(QString(), 100);
    QSignalSpy reset(&SongListOf(&view), &QAbstractItemModel::modelReset);

    QCOMPARE(load(view), error);
    QCOMPARE(rowsOf(view), rows);
    // Bytes that are not UTF-8 leave the list as it was.
    QCOMPARE(reset.count(), error == NoMapping ? 0 : 1);
    QCOMPARE(view.model()->rowCount(), int(rows.size()));
}

void TestCatalogue::cannotOpen_data()
{
    QTest::addColumn<bool>("asFolder");
    QTest::addColumn<FileServices::SystemError>("code");

    // The reason is the system's own text, in its own words (wine words its
    // texts unlike Windows), for the code that each system gives.
#ifdef Q_OS_WIN
    QTest::newRow("missing") << false << FileServices::SystemError(ERROR_FILE_NOT_FOUND);
    QTest::newRow("a folder") << true << FileServices::SystemError(ERROR_ACCESS_DENIED);
#else
    QTest::newRow("missing") << false << FileServices::SystemError(ENOENT);
    QTest::newRow("a folder") << true << FileServices::SystemError(EISDIR);
#endif
}

// A catalogue that cannot be read names its full path and the system's reason,
// without the reason's own full stop, and adds no rows.
void TestCatalogue::cannotOpen()
{
    QFETCH(bool, asFolder);
    QFETCH(FileServices::SystemError, code);
    QString reason = FileServices::systemErrorText(code);
    if (reason.endsWith(u'.'))
        reason.chop(1);
    QVERIFY(!reason.isEmpty());

    TemporaryCurrentDir dir;
    if (asFolder)
        QDir().mkdir(QStringLiteral("Songs.list"));
    TListView view;

    const QString path = QDir::toNativeSeparators(QDir::currentPath() + QStringLiteral("/Songs.list"));
    QCOMPARE(load(view), QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
    QCOMPARE(SongListOf(&view).rows().count(), 0);
    QCOMPARE(view.model()->rowCount(), 0);
}

// Loading removes the rows that the list held before, edited ones too.
void TestCatalogue::replacesEarlierRows()
{
    TemporaryCurrentDir dir;
    dir.write(QStringLiteral("Songs.list"), "stale;x\r\nstale too;y\r\n");
    TListView view;
    QCOMPARE(load(view), QString());
    QVERIFY(view.model()->setData(view.model()->index(1, 0), QStringLiteral("edited"), Qt::EditRole));
    QCOMPARE(rowsOf(view), (Rows{{"stale", "x"}, {"edited", "y"}}));

    dir.write(QStringLiteral("Songs.list"), "a;b\r\n");
    QCOMPARE(load(view), QString());
    QCOMPARE(rowsOf(view), (Rows{{"a", "b"}}));
}

CANTORA_TEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
