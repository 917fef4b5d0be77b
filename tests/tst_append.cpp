// The catalogue that a rebuild writes: each line as it is handed over, in
// large blocks, under an exclusive lock held from the file's creation until
// it has taken the old catalogue's place. Until then, and whenever the
// rebuild fails, the old catalogue stays as it was.
#include "CatalogueLines.h"
#include "TestSupport.h"

#include "builder/RebuildCatalogue.h"
#include "platform/Errors.h"
#include "platform/FileServices.h"

#include <QFile>

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

const QString Thai = QStringLiteral("\u0E04\u0E39\u0E48\u0E04\u0E2D\u0E07");
const QString Catalogue = QStringLiteral("Songs.list");
const QString NewCatalogueName = QStringLiteral("Songs.list.new");
const QByteArray Old = CatalogueLines::bytes({CatalogueLines::line(QStringLiteral("old.avi"))});
// The writer's block.
constexpr qsizetype Block = qsizetype(1) << 20;

// A catalogue line of many lengths, some Thai, with its end.
QByteArray line(int i)
{
    const QString name = i % 5 == 3 ? QString(150 + i % 100, u'L') + QStringLiteral(".avi")
                       : i % 5 == 4 ? Thai + QStringLiteral(" %1.avi").arg(i)
                                    : QStringLiteral("Song %1.avi").arg(i);
    return CatalogueLines::bytes({CatalogueLines::line(name)});
}

QList<QByteArray> lines(int count)
{
    QList<QByteArray> all;
    for (int i = 0; i < count; ++i)
        all << line(i);
    return all;
}

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

#ifdef _WIN32
// Whether another open of the file finds it locked, as a reader's would:
// Windows locks by the sharing modes of the opens, and a reader shares
// reading alone, so that no writer can be at work beside it.
bool lockedByAnother(const QString &name)
{
    const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t *>(name.utf16()), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    ::CloseHandle(file);
    return false;
}

// Another program's hold on a file: opened for reading, shared with no one.
class HeldByAnother final
{
public:
    explicit HeldByAnother(const QString &name)
        : m_file(::CreateFileW(reinterpret_cast<const wchar_t *>(name.utf16()), GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldByAnother() { release(); }
    bool holds() const { return m_file != INVALID_HANDLE_VALUE; }
    void release()
    {
        if (holds())
            ::CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_file;
};
#else
// Whether another open of the file finds it locked, as a reader's would.
bool lockedByAnother(const QString &name)
{
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// Another program's hold on a file: its exclusive lock.
class HeldByAnother final
{
public:
    explicit HeldByAnother(const QString &name)
        : m_fd(::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC))
    {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0)
            release();
    }
    ~HeldByAnother() { release(); }
    bool holds() const { return m_fd >= 0; }
    void release()
    {
        if (holds())
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};
#endif

} // namespace

class TstAppend final : public QObject
{
    Q_OBJECT

private slots:
    void writesTheLinesAsGiven_data();
    void writesTheLinesAsGiven();
    void holdsItsLockThroughout();
    void failedRebuildLeavesTheOld();
    void anotherProgramsLockIsTheSharingViolation();
};

void TstAppend::writesTheLinesAsGiven_data()
{
    QTest::addColumn<QByteArray>("leftOver"); // a Songs.list.new of an earlier rebuild; empty: none
    QTest::addColumn<QList<QByteArray>>("lines");

    QTest::newRow("no line") << QByteArray() << QList<QByteArray>();
    QTest::newRow("one line") << QByteArray() << lines(1);
    QTest::newRow("Thai and long lines") << QByteArray() << lines(12);
    // Some 3 MiB: blocks end inside lines.
    QTest::newRow("lines across several blocks") << QByteArray() << lines(30000);
    QTest::newRow("a line of a whole block between short ones")
        << QByteArray() << QList<QByteArray>{line(0), QByteArray(Block - 2, 'b') + "\r\n", line(1)};
    QTest::newRow("a line longer than two blocks")
        << QByteArray() << QList<QByteArray>{line(0), QByteArray(2 * Block + 1, 'b') + "\r\n", line(1)};
    // Nothing of it survives: neither its bytes nor its Ctrl+Z.
    QTest::newRow("what an earlier rebuild left, Ctrl+Z and all")
        << QByteArray(QByteArray(5000, 'o') + "\r\n\x1A tail") << lines(3);
}

// The new catalogue holds exactly the bytes handed over, in order, and only
// once it takes the old one's place does Songs.list change.
void TstAppend::writesTheLinesAsGiven()
{
    QFETCH(QByteArray, leftOver);
    QFETCH(QList<QByteArray>, lines);

    TemporaryCurrentDir dir;
    dir.write(Catalogue, Old);
    if (!leftOver.isEmpty())
        dir.write(NewCatalogueName, leftOver);
    {
        NewCatalogue catalogue;
        for (const QByteArray &bytes : lines)
            catalogue.append(bytes);
        QCOMPARE(readFile(Catalogue), Old);
        catalogue.takeThePlaceOfTheOld();
    }
    QCOMPARE(readFile(Catalogue), lines.join());
    QVERIFY(!QFile::exists(NewCatalogueName));
}

// No reader gets in from the file's creation until it stands in the old
// one's place; then its lock goes with the writer.
void TstAppend::holdsItsLockThroughout()
{
    TemporaryCurrentDir dir;
    dir.write(Catalogue, Old);
    {
        NewCatalogue catalogue;
        QVERIFY(lockedByAnother(NewCatalogueName));
        qsizetype written = 0;
        for (const QByteArray &bytes : lines(30000)) {
            catalogue.append(bytes);
            // Once a block has gone to the file, and once more after each.
            if ((written += bytes.size()) % Block < bytes.size())
                QVERIFY(lockedByAnother(NewCatalogueName));
        }
        QVERIFY(written > 2 * Block);
        QVERIFY(lockedByAnother(NewCatalogueName));
        QVERIFY(!lockedByAnother(Catalogue));
        catalogue.takeThePlaceOfTheOld();
        QVERIFY(lockedByAnother(Catalogue));
    }
    QVERIFY(!lockedByAnother(Catalogue));
}

// A rebuild that ends before its catalogue takes the old one's place, as an
// error does, removes it and leaves the old one byte for byte.
void TstAppend::failedRebuildLeavesTheOld()
{
    TemporaryCurrentDir dir;
    dir.write(Catalogue, Old);
    {
        NewCatalogue catalogue;
        for (const QByteArray &bytes : lines(30000))
            catalogue.append(bytes);
    }
    QCOMPARE(readFile(Catalogue), Old);
    QVERIFY(!QFile::exists(NewCatalogueName));
}

// A file that another program holds locked is waited for, then given up as
// the sharing violation, and what it holds stays as it was.
void TstAppend::anotherProgramsLockIsTheSharingViolation()
{
    TemporaryCurrentDir dir;
    const QString held = QStringLiteral("held");
    dir.write(held, Old);
    HeldByAnother other(held);
    QVERIFY(other.holds());

    FileServices::BlockFileWriter writer(held);
    const FileServices::SystemError err = writer.open();
    other.release();
    QVERIFY(err != 0);
    QString raised;
    try {
        FileServices::raiseInOutError(err, held);
    } catch (const EInOutError &e) {
        raised = e.message();
    }
    QCOMPARE(raised, QStringLiteral("I/O error 32"));
    QCOMPARE(readFile(held), Old);
}

CANTORA_TEST_MAIN(TstAppend)
#include "tst_append.moc"
