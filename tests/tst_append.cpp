// Appending catalogue lines one after another, as a rebuild does, while
// something else may change the file between two lines. Every append must
// read the file's real end: cut at the first Ctrl+Z among its last 128
// bytes, then add the line and CR LF.
#include "CatalogueLines.h"
#include "TestSupport.h"

#include "builder/Unit1.h"

#include <QFile>

#include <algorithm>

namespace {

const QString Thai = QStringLiteral("\u0E04\u0E39\u0E48\u0E04\u0E2D\u0E07");

// What happens to the file before a line is appended.
struct Change {
    enum Kind { None, Grow, GrowToZ, Shrink, ZAt, Replace } kind = None;
    int count = 0;         // Grow, GrowToZ, Shrink: bytes; ZAt: bytes back from the end
    QByteArray bytes = {}; // Replace: the new content
};
using Changes = QList<Change>;

Change none() { return {}; }
Change grow(int bytes) { return {Change::Grow, bytes}; }
// Grown by this many bytes, the last of them Ctrl+Z.
Change growToZ(int bytes) { return {Change::GrowToZ, bytes}; }
Change shrink(int bytes) { return {Change::Shrink, bytes}; }
// Ctrl+Z written over the byte this far back from the end: the size stays.
Change zAt(int back) { return {Change::ZAt, back}; }
Change replace(const QByteArray &bytes) { return {Change::Replace, 0, bytes}; }

QByteArray changed(QByteArray file, const Change &change)
{
    switch (change.kind) {
    case Change::None:
        break;
    case Change::Grow:
        file += QByteArray(change.count, 'g');
        break;
    case Change::GrowToZ:
        file += QByteArray(change.count - 1, 'g') + '\x1A';
        break;
    case Change::Shrink:
        file.chop(change.count);
        break;
    case Change::ZAt:
        file[file.size() - change.count] = '\x1A';
        break;
    case Change::Replace:
        file = change.bytes;
        break;
    }
    return file;
}

// The rule itself, on bytes in memory.
QByteArray appended(QByteArray file, const QString &line)
{
    const qsizetype mark = file.indexOf('\x1A', std::max<qsizetype>(0, file.size() - 128));
    if (mark >= 0)
        file.truncate(mark);
    return file + CatalogueLines::bytes({line});
}

// Lines of many lengths, some longer than the 128 bytes read back.
QString line(int i)
{
    const QString name = i % 5 == 3 ? QString(150 + i, u'L') + QStringLiteral(".avi")
                       : i % 5 == 4 ? Thai + QStringLiteral(" %1.avi").arg(i)
                                    : QStringLiteral("Song %1.avi").arg(i);
    return name + QStringLiteral(";.\\VIDEO\\") + name;
}

// The file that a rebuild appends to, beside the catalogue in use.
const QString NewCatalogue = QStringLiteral("Songs.list.new");

QByteArray readCatalogue()
{
    QFile file(NewCatalogue);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeCatalogue(const QByteArray &bytes)
{
    QFile file(NewCatalogue);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

Q_DECLARE_METATYPE(Changes)

class TstAppend final : public QObject
{
    Q_OBJECT

private slots:
    void followsTheFileWhateverChanges_data();
    void followsTheFileWhateverChanges();
};

// Each row: the change made before each append (none: the file is as the
// last append left it).
void TstAppend::followsTheFileWhateverChanges_data()
{
    QTest::addColumn<Changes>("changes");

    QTest::newRow("nothing changes between lines") << Changes(12, none());
    QTest::newRow("grown by less than 128 bytes") << Changes{none(), none(), grow(3), none(), grow(127), none()};
    QTest::newRow("grown by 128 to 255 bytes") << Changes{none(), none(), grow(128), none(), grow(255), none()};
    QTest::newRow("grown by more than 255 bytes") << Changes{none(), grow(256), none(), grow(1000), none()};
    QTest::newRow("Ctrl+Z at the end, size kept") << Changes{none(), none(), zAt(1), none()};
    QTest::newRow("Ctrl+Z 128 bytes back, size kept") << Changes{none(), none(), none(), none(), zAt(128), none()};
    QTest::newRow("Ctrl+Z 129 bytes back is left") << Changes{none(), none(), none(), none(), zAt(129), none()};
    QTest::newRow("grown far, ending in Ctrl+Z") << Changes{none(), none(), growToZ(300), none(), growToZ(2000), none()};
    QTest::newRow("grown a little, ending in Ctrl+Z") << Changes{none(), none(), growToZ(1), none(), growToZ(130), none()};
    QTest::newRow("Ctrl+Z after growth") << Changes{none(), none(), none(), grow(200), zAt(100), none()};
    QTest::newRow("shrunk by a few bytes") << Changes{none(), none(), none(), shrink(5), none()};
    QTest::newRow("shrunk below 128 bytes") << Changes{none(), none(), none(), none(), replace("a;b\r\n"), none()};
    QTest::newRow("emptied, as a new rebuild does") << Changes{none(), none(), none(), none(), replace({}), none()};
    QTest::newRow("replaced, same size, Ctrl+Z inside")
        << Changes{none(), none(), none(), none(), zAt(60), replace(QByteArray(300, 'r') + '\x1A'), none()};
    QTest::newRow("a short file that only Ctrl+Z ends") << Changes{replace("\x1A"), none(), replace("ab\x1A"), none()};
}

void TstAppend::followsTheFileWhateverChanges()
{
    QFETCH(Changes, changes);
    TemporaryCurrentDir dir;
    // A long catalogue left by an earlier rebuild in another folder, so that
    // what the last append knew about its file is wrong here from the start.
    writeCatalogue(QByteArray(5000, 'o') + "\r\n");
    AppendCatalogLine(QStringLiteral("previous;.\\VIDEO\\previous"));
    writeCatalogue({});

    QByteArray expected;
    int i = 0;
    for (const Change &change : changes) {
        if (change.kind != Change::None) {
            expected = changed(readCatalogue(), change);
            writeCatalogue(expected);
        }
        AppendCatalogLine(line(i));
        expected = appended(expected, line(i));
        QCOMPARE(readCatalogue(), expected);
        ++i;
    }
}

CANTORA_TEST_MAIN(TstAppend)
#include "tst_append.moc"
