// The file services on Windows: another program's hold on the catalogue is
// the system's own sharing violation, a junction that leads back up is
// walked once, and a library deeper than MAX_PATH is written, read,
// replaced and listed.
#include "CatalogueLines.h"
#include "TestSupport.h"

#include "builder/CatalogueWalk.h"
#include "builder/RebuildCatalogue.h"
#include "platform/Errors.h"
#include "platform/FileServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <windows.h>
#include <winioctl.h>

using namespace FileServices;

namespace {

const QString Catalogue = QStringLiteral("Songs.list");
const QByteArray Old = CatalogueLines::bytes({CatalogueLines::line(QStringLiteral("old.avi"))});

// How another program holds the file: a player reads it with read sharing
// only, Cuelist writes it with read sharing.
enum class Hold { Reading, Writing };

} // namespace

Q_DECLARE_METATYPE(Hold)

namespace {

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString raisedFor(SystemError err, const QString &fileName = QString())
{
    try {
        raiseInOutError(err, fileName);
    } catch (const EInOutError &e) {
        return e.message();
    }
    return QStringLiteral("<nothing raised>");
}

// Wine runs on a Unix file system; its own functions are how a test knows.
bool underWine()
{
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A path in the system's long form, made here rather than by the code under
// test.
std::wstring longForm(const QString &absolute)
{
    return L"\\\\?\\" + QDir::toNativeSeparators(absolute).toStdWString();
}

// The test program again, in another process, holding a file open until it
// is let go.
class OtherProcess final
{
public:
    OtherProcess(Hold hold, const QString &path)
    {
        // Elsewhere than in the folder, which it would keep from going.
        m_process.setWorkingDirectory(QCoreApplication::applicationDirPath());
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--hold"), hold == Hold::Reading ? QStringLiteral("reading") : QStringLiteral("writing"),
                         QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())});
        m_held = m_process.waitForReadyRead(30000) && m_process.readAll() == "held\n";
    }
    ~OtherProcess()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(30000);
    }
    bool holds() const { return m_held; }

private:
    QProcess m_process;
    bool m_held = false;
};

// The other process's side: holds the file as the programs do, both sharing
// read access only, says so, and lets go once its input ends.
int holdFile(const QString &how, const QString &path)
{
    const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()),
                                      how == u"writing" ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD count = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &count, nullptr);
    char byte;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &count, nullptr) && count > 0) {
    }
    ::CloseHandle(file);
    return 0;
}

// A junction at link that leads to target, as "mklink /J" makes it.
bool makeJunction(const QString &link, const QString &target, QString &why)
{
    if (!QDir().mkdir(link)) {
        why = QStringLiteral("no folder for the junction");
        return false;
    }
    const HANDLE folder = ::CreateFileW(longForm(QFileInfo(link).absoluteFilePath()).c_str(), GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        why = QStringLiteral("the junction's folder does not open");
        return false;
    }
    const std::wstring printName = QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath()).toStdWString();
    const std::wstring substitute = L"\\??\\" + printName;
    // The mount point's layout (REPARSE_DATA_BUFFER): tag, length, a
    // reserved word, the two names' offsets and lengths, then the names.
    struct {
        DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
        WORD length = 0;
        WORD reserved = 0;
        WORD names[4] = {};
        wchar_t text[1024] = {};
    } buffer;
    const WORD substituteBytes = WORD(substitute.size() * sizeof(wchar_t));
    const WORD printBytes = WORD(printName.size() * sizeof(wchar_t));
    buffer.names[0] = 0;
    buffer.names[1] = substituteBytes;
    buffer.names[2] = WORD(substituteBytes + sizeof(wchar_t));
    buffer.names[3] = printBytes;
    substitute.copy(buffer.text, substitute.size());
    printName.copy(buffer.text + substitute.size() + 1, printName.size());
    buffer.length = WORD(sizeof buffer.names + substituteBytes + printBytes + 2 * sizeof(wchar_t));
    DWORD returned = 0;
    const bool made = ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, &buffer, DWORD(8 + buffer.length), nullptr, 0,
                                        &returned, nullptr);
    why = QStringLiteral("FSCTL_SET_REPARSE_POINT: %1").arg(systemErrorText(SystemError(::GetLastError())));
    ::CloseHandle(folder);
    if (!made)
        QDir().rmdir(link);
    return made;
}

// Starts a Unix program under wine, as wine starts one for a Windows
// program, with the Unix name of a Windows path as its last argument. Wine
// cannot wait for a Unix program (its handle is signalled at once, with no
// true exit code): the caller looks for what it does until it is done.
bool startUnixProgram(const char *program, const QString &arguments, const QString &path)
{
    using DosName = wchar_t *(CDECL *)(const char *);
    using UnixName = char *(CDECL *)(const wchar_t *);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto dosName = reinterpret_cast<DosName>(
        reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "wine_get_dos_file_name")));
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "wine_get_unix_file_name")));
    if (!dosName || !unixName)
        return false;
    wchar_t *file = dosName(program);
    char *name = unixName(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString().c_str());
    bool started = false;
    if (file && name) {
        std::wstring command =
            (QStringLiteral("%1 %2 \"%3\"").arg(QString::fromLatin1(program), arguments, QString::fromLocal8Bit(name)))
                .toStdWString();
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        started = ::CreateProcessW(file, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
        if (started) {
            ::CloseHandle(process.hThread);
            ::CloseHandle(process.hProcess);
        }
    }
    ::HeapFree(::GetProcessHeap(), 0, file);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return started;
}

// Whether the path exists, or comes to, within a while.
bool existsSoon(const QString &path, bool exists = true)
{
    for (int i = 0; i < 3000 && QFileInfo::exists(path) != exists; ++i)
        ::Sleep(10);
    return QFileInfo::exists(path) == exists;
}

} // namespace

class TestFilesWin final : public QObject
{
    Q_OBJECT

private slots:
    void anotherProcessHoldingTheFile_data();
    void anotherProcessHoldingTheFile();
    void failuresAsTheMessagesNameThem_data();
    void failuresAsTheMessagesNameThem();
    void namesAsTheirUtf8_data();
    void namesAsTheirUtf8();
    void junctionLoopIsWalkedOnce();
    void pathBeyondMaxPath();
};

void TestFilesWin::anotherProcessHoldingTheFile_data()
{
    QTest::addColumn<Hold>("hold");
    QTest::addColumn<QString>("action");
    QTest::addColumn<SystemError>("code");

    QTest::newRow("a player reads while another reads") << Hold::Reading << "read" << 0;
    QTest::newRow("a writer while a player reads") << Hold::Reading << "write" << 32;
    QTest::newRow("a player while a writer writes") << Hold::Writing << "read" << 32;
    QTest::newRow("a writer while another writes") << Hold::Writing << "write" << 32;
    // The new catalogue is written whole; only its taking the old one's
    // place meets the player, who has the old one open.
    QTest::newRow("a rebuild while a player reads") << Hold::Reading << "rebuild" << 32;
}

// Another program's hold is waited out for a while, then it is the system's
// own sharing violation, code 32, which the writers raise as "I/O error 32";
// the catalogue stays as it was.
void TestFilesWin::anotherProcessHoldingTheFile()
{
    QFETCH(Hold, hold);
    QFETCH(QString, action);
    QFETCH(SystemError, code);

    TemporaryCurrentDir dir;
    dir.write(Catalogue, Old);
    dir.write(QStringLiteral("VIDEO/new.avi"), QByteArray());
    OtherProcess other(hold, Catalogue);
    QVERIFY(other.holds());

    SystemError err = 0;
    QString raised;
    if (action == u"read") {
        QByteArray read;
        err = readWholeFile(Catalogue, qsizetype(1) << 20, read);
        QCOMPARE(read, err == 0 ? Old : QByteArray());
    } else if (action == u"write") {
        BlockFileWriter writer(Catalogue);
        err = writer.open();
        if (err != 0)
            raised = raisedFor(err);
    } else {
        try {
            RebuildCatalogue();
        } catch (const EInOutError &e) {
            err = e.code();
            raised = e.message();
        }
        QVERIFY(!QFile::exists(QStringLiteral("Songs.list.new")));
    }
    QCOMPARE(err, code);
    if (action != u"read")
        QCOMPARE(raised, code == 0 ? QString() : QStringLiteral("I/O error 32"));
    QCOMPARE(readFile(Catalogue), Old);
}

void TestFilesWin::failuresAsTheMessagesNameThem_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");

    QTest::newRow("no catalogue") << "" << "read" << "The specified file was not found";
    QTest::newRow("a folder in the catalogue's place") << "folder" << "read" << "File access denied";
    QTest::newRow("a folder in the written file's place") << "folder" << "write" << "File access denied";
    QTest::newRow("no folder on the way") << "" << "write below" << "Invalid file name - Songs.list";
    // The new catalogue cannot take the place of a read-only one.
    QTest::newRow("a read-only catalogue") << "read-only" << "rebuild" << "File access denied";
}

// Win32's codes give the messages that the catalogue's callers show.
void TestFilesWin::failuresAsTheMessagesNameThem()
{
    QFETCH(QString, setUp);
    QFETCH(QString, action);
    QFETCH(QString, message);

    // Wine leaves a read-only file's protection to the Unix permissions,
    // which a test run as root passes: it opens and replaces the file where
    // Windows refuses.
    if (setUp == u"read-only" && underWine())
        QSKIP("wine lets the read-only catalogue be replaced");
    TemporaryCurrentDir dir;
    dir.write(QStringLiteral("VIDEO/song.avi"), QByteArray());
    if (setUp == u"folder") {
        QVERIFY(QDir().mkdir(Catalogue));
    } else if (setUp == u"read-only") {
        dir.write(Catalogue, Old);
        QVERIFY(::SetFileAttributesW(L"Songs.list", FILE_ATTRIBUTE_READONLY));
    }
    QString raised;
    if (action == u"read") {
        QByteArray bytes;
        const SystemError err = readWholeFile(Catalogue, qsizetype(1) << 20, bytes);
        QVERIFY(err != 0);
        raised = raisedFor(err, Catalogue);
    } else if (action == u"rebuild") {
        try {
            RebuildCatalogue();
        } catch (const EInOutError &e) {
            raised = e.message();
        }
        ::SetFileAttributesW(L"Songs.list", FILE_ATTRIBUTE_NORMAL);
        QCOMPARE(readFile(Catalogue), Old);
    } else {
        BlockFileWriter writer(action == u"write below" ? QStringLiteral("missing/") + Catalogue : Catalogue);
        const SystemError err = writer.open();
        QVERIFY(err != 0);
        raised = raisedFor(err, Catalogue);
    }
    QCOMPARE(raised, message);
}

void TestFilesWin::namesAsTheirUtf8_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("held"); // whether the catalogue can hold it

    QTest::newRow("Thai and Latin") << QStringLiteral("\u0E04\u0E39\u0E48 \u00E9t\u00E9 \U0001F3A4.avi") << true;
    // Windows names are UTF-16 units, not checked: one may hold half a pair.
    QTest::newRow("half a surrogate pair") << QString(QChar(0xD800)) + QStringLiteral(".avi") << false;
}

// The walk hands on each name as UTF-8; a name that has no UTF-8 form is
// left out and reported, not turned into another name.
void TestFilesWin::namesAsTheirUtf8()
{
    QFETCH(QString, name);
    QFETCH(bool, held);

    TemporaryCurrentDir dir;
    QVERIFY(QDir().mkdir(QStringLiteral("VIDEO")));
    const std::wstring path = longForm(dir.path() + QStringLiteral("/VIDEO/") + name);
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    // Wine keeps its files under Unix names, in UTF-8, which has no form
    // for half a pair.
    if (file == INVALID_HANDLE_VALUE && !held && underWine())
        QSKIP("wine cannot name a file with half a surrogate pair");
    QVERIFY(file != INVALID_HANDLE_VALUE);
    ::CloseHandle(file);

    const QString leftOut = RebuildCatalogue();
    const QStringList lines = CatalogueLines::split(readFile(Catalogue));
    if (held) {
        QCOMPARE(leftOut, QString());
        QCOMPARE(lines, QStringList{CatalogueLines::line(name)});
    } else {
        QVERIFY2(leftOut.startsWith(QStringLiteral("1 file was left out")), qPrintable(leftOut));
        QCOMPARE(lines, QStringList());
    }
}

// A junction inside VIDEO that leads back to VIDEO is entered once: the
// catalogue holds each song once, and the rebuild ends.
void TestFilesWin::junctionLoopIsWalkedOnce()
{
    TemporaryCurrentDir dir;
    dir.write(QStringLiteral("VIDEO/pop/song.avi"), QByteArray());
    // The link goes before the folder is removed, which would otherwise
    // follow it: Qt takes a junction for a folder of its own.
    const QString link = QStringLiteral("VIDEO/pop/back");
    const auto unlink = qScopeGuard([&link] {
        const std::wstring path = longForm(QFileInfo(link).absoluteFilePath());
        if (!::RemoveDirectoryW(path.c_str()) && underWine() && startUnixProgram("/bin/rm", QString(), link))
            existsSoon(link, false);
    });
    QString why;
    if (!makeJunction(link, QStringLiteral("VIDEO"), why)) {
        if (!underWine())
            QFAIL(qPrintable(why));
        // Wine 8 makes no reparse points (FSCTL_SET_REPARSE_POINT gives
        // "not supported", and CreateSymbolicLinkW answers yes but makes
        // nothing). What it has instead are the Unix links below its
        // drives, which it shows as plain folders; the walk then meets the
        // loop through the folder's identity alone, as it would a symbolic
        // link that Windows follows.
        QVERIFY2(startUnixProgram("/bin/ln", QStringLiteral("-s .."), link) &&
                     existsSoon(QStringLiteral("VIDEO/pop/back/pop/song.avi")),
                 "no Unix link under wine");
    }
    QVERIFY(QFileInfo::exists(QStringLiteral("VIDEO/pop/back/pop/song.avi")));

    QCOMPARE(RebuildCatalogue(), QString());
    QCOMPARE(CatalogueLines::split(readFile(Catalogue)), QStringList{CatalogueLines::line(QStringLiteral("pop/song.avi"))});
}

// A folder whose path is longer than MAX_PATH (260) holds a catalogue that
// is written, replaced, read and listed like any other.
void TestFilesWin::pathBeyondMaxPath()
{
    TemporaryCurrentDir dir;
    QString deep = dir.path();
    for (int i = 0; deep.size() <= 300; ++i) {
        deep += QStringLiteral("/a folder with a long name, number %1").arg(i);
        QVERIFY(::CreateDirectoryW(longForm(deep).c_str(), nullptr));
    }
    const QByteArray bytes = CatalogueLines::bytes({CatalogueLines::line(QStringLiteral("deep.avi"))});
    {
        BlockFileWriter writer(deep + QStringLiteral("/Songs.list.new"));
        QCOMPARE(writer.open(), 0);
        QCOMPARE(writer.write(bytes), 0);
        QCOMPARE(writer.finish(), 0);
        QCOMPARE(replaceFile(deep + QStringLiteral("/Songs.list.new"), deep + u'/' + Catalogue), 0);
    }
    QByteArray read;
    QCOMPARE(readWholeFile(deep + u'/' + Catalogue, qsizetype(1) << 20, read), 0);
    QCOMPARE(read, bytes);

    QStringList names;
    FolderListing listing(deep);
    QVERIFY(listing.isOpen());
    FolderEntry entry;
    while (listing.next(entry)) {
        QVERIFY(!entry.isFolder);
        QVERIFY(!entry.pathTooLong);
        names << QString::fromUtf8(entry.name);
    }
    QCOMPARE(names, QStringList{Catalogue});
    QCOMPARE(deleteFile(deep + u'/' + Catalogue), 0);
}

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--hold") == 0) {
        // Qt reads the wide command line: the path may be any name.
        const QCoreApplication other(argc, argv);
        const QStringList arguments = QCoreApplication::arguments();
        return holdFile(arguments[2], arguments[3]);
    }
    TApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestFilesWin tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_files_win.moc"
