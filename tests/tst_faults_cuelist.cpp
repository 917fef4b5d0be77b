// Cuelist under real file-system faults: no write access, a full disk, the
// catalogue removed mid-walk, unreadable and over-long folders, link loops
// and a very large folder. Each failure is reported as the error box says,
// the button turns idle, and no line in the file is ever cut short.
#include "FaultSupport.h"
#include "TestSupport.h"

#include "builder/Unit1.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

#include <atomic>
#include <cerrno>
#include <climits>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readCatalogue()
{
    QFile file(QStringLiteral("Songs.list"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The lines of the file; each must end with CR LF.
QStringList wholeLines(const QByteArray &bytes)
{
    if (!bytes.isEmpty() && !bytes.endsWith("\r\n"))
        return {QStringLiteral("<cut line>")};
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

// The lines of a walk over an ordinary tree, in the file system's order.
void listed(const QString &folder, const QString &path, QStringList &lines)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isDir())
            listed(it.filePath(), path + u'\\' + it.fileName(), lines);
        else
            lines << it.fileName() + u';' + path + u'\\' + it.fileName();
    }
}

QStringList listedLines()
{
    QStringList lines;
    listed(QStringLiteral("VIDEO"), QStringLiteral(".\\VIDEO"), lines);
    return lines;
}

void makeFiles(const QStringList &paths)
{
    for (const QString &path : paths) {
        QDir().mkpath(QFileInfo(path).path());
        touchFile(path);
    }
}

// Enters a folder for the test and leaves it again.
class CurrentDir final
{
public:
    explicit CurrentDir(const QString &path)
        : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~CurrentDir() { QDir::setCurrent(m_previous); }
    CurrentDir(const CurrentDir &) = delete;
    CurrentDir &operator=(const CurrentDir &) = delete;

private:
    QString m_previous;
};

// Removes Songs.list from under the walk at a set moment: the open that
// appends line `line` is held by the kernel (a fanotify permission event)
// until the file has been unlinked, so the walk's next append is the first
// to miss it, every time, however fast the walk runs.
class RemoveDuringWalk final
{
public:
    RemoveDuringWalk(const QString &mountPoint, int line)
        : m_line(line)
    {
        m_fanotify = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        if (m_fanotify < 0) {
            m_reason = QStringLiteral("fanotify is not allowed here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        if (::fanotify_mark(m_fanotify, FAN_MARK_ADD | FAN_MARK_MOUNT, FAN_OPEN_PERM, AT_FDCWD,
                            QFile::encodeName(mountPoint).constData()) != 0) {
            m_reason = QStringLiteral("fanotify cannot watch the mount: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        m_catalogue = QFile::encodeName(QDir(mountPoint).filePath(QStringLiteral("Songs.list")));
        m_thread = std::thread([this] { run(); });
    }
    ~RemoveDuringWalk()
    {
        if (m_thread.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        if (m_stop >= 0)
            ::close(m_stop);
        if (m_fanotify >= 0)
            ::close(m_fanotify);
    }
    RemoveDuringWalk(const RemoveDuringWalk &) = delete;
    RemoveDuringWalk &operator=(const RemoveDuringWalk &) = delete;

    bool works() const { return m_reason.isEmpty(); }
    QString reason() const { return m_reason; }
    bool removed() const { return m_removed; }

private:
    void run()
    {
        // The first open creates the file; the next ones append a line each.
        int opens = 0;
        for (;;) {
            pollfd fds[2] = {{m_fanotify, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents)
                return;
            if (!fds[0].revents)
                continue;
            alignas(fanotify_event_metadata) char buffer[4096];
            const ssize_t got = ::read(m_fanotify, buffer, sizeof buffer);
            if (got <= 0)
                continue;
            auto *event = reinterpret_cast<fanotify_event_metadata *>(buffer);
            for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                if (event->fd < 0)
                    continue;
                char target[PATH_MAX];
                const QByteArray link = "/proc/self/fd/" + QByteArray::number(event->fd);
                const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
                if (n > 0 && QByteArray(target, n) == m_catalogue && ++opens == m_line + 1) {
                    ::unlink(m_catalogue.constData());
                    m_removed = true;
                }
                fanotify_response response{event->fd, FAN_ALLOW};
                [[maybe_unused]] const ssize_t w = ::write(m_fanotify, &response, sizeof response);
                ::close(event->fd);
            }
        }
    }

    int m_line;
    int m_fanotify = -1;
    int m_stop = -1;
    QByteArray m_catalogue;
    QString m_reason;
    std::atomic<bool> m_removed{false};
    std::thread m_thread;
};

} // namespace

class TestFaultsCuelist final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void accessDenied_data();
    void accessDenied();
    void diskFullKeepsWholeLines();
    void catalogueRemovedDuringWalk();
    void unreadableFolderIsSkipped();
    void pathsBeyondTheSystemLimit();
    void linkLoops();
    void hundredThousandFiles();

private:
    // A click on the button, every box answered; returns their texts.
    QStringList clickButton();
    void verifyIdle();
};

void TestFaultsCuelist::initTestCase()
{
    Application()->createForm(Form1);
    QVERIFY(Form1);
    Form1->Show();
}

void TestFaultsCuelist::cleanupTestCase()
{
    delete Form1;
}

QStringList TestFaultsCuelist::clickButton()
{
    MessageBoxWatcher boxes;
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    return boxes.texts;
}

void TestFaultsCuelist::verifyIdle()
{
    QCOMPARE(Form1->Button1->text(), QStringLiteral("Create Video List"));
    QVERIFY(Form1->Button1->isEnabled());
}

void TestFaultsCuelist::accessDenied_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("immutable catalogue") << "immutable catalogue";
    QTest::newRow("immutable folder, no catalogue yet") << "immutable folder";
    QTest::newRow("read-only mount") << "read-only mount";
}

// No way to write the catalogue: "File access denied.", the old catalogue
// (if any) untouched, and the button idle again for another try.
void TestFaultsCuelist::accessDenied()
{
    QFETCH(QString, how);
    TemporaryCurrentDir dir;
    TmpfsMount mount(QStringLiteral("m"), "size=1m");
    if (!mount.isMounted())
        QSKIP(qPrintable(mount.reason()));
    CurrentDir inside(mount.path());
    makeFiles({"VIDEO/a.avi", "VIDEO/sub/b.avi"});
    const QByteArray old = "old;.\\VIDEO\\old\r\n";
    if (how != "immutable folder")
        dir.write(QStringLiteral("m/Songs.list"), old);

    bool locked = false;
    if (how == "immutable catalogue")
        locked = setImmutable(QStringLiteral("Songs.list"), true);
    else if (how == "immutable folder")
        locked = setImmutable(QStringLiteral("."), true);
    else
        locked = mount.makeReadOnly();
    if (!locked)
        QSKIP("this system does not let the test take write access away");

    const QStringList boxes = clickButton();
    if (how == "immutable catalogue")
        setImmutable(QStringLiteral("Songs.list"), false);
    else if (how == "immutable folder")
        setImmutable(QStringLiteral("."), false);

    QCOMPARE(boxes, QStringList{QStringLiteral("File access denied.")});
    verifyIdle();
    QCOMPARE(readCatalogue(), how == "immutable folder" ? QByteArray("<missing>") : old);
}

// The disk fills up part-way: "Disk full.", and the file holds the lines
// written before, each whole, in walk order, and no part of the next.
void TestFaultsCuelist::diskFullKeepsWholeLines()
{
    TemporaryCurrentDir dir;
    // Long names, so that lines straddle the tmpfs's pages and the failing
    // write is a short one as well as a refused one.
    QStringList files;
    for (int i = 0; i < 300; ++i)
        files << QStringLiteral("library/%1 %2.avi").arg(i, 3, 10, QChar(u'0')).arg(QString(150, u'x'));
    makeFiles(files);
    TmpfsMount mount(QStringLiteral("m"), "size=16k");
    if (!mount.isMounted())
        QSKIP(qPrintable(mount.reason()));
    CurrentDir inside(mount.path());
    QVERIFY(QFile::link(dir.path() + QStringLiteral("/library"), QStringLiteral("VIDEO")));
    const QStringList walk = listedLines();
    QCOMPARE(walk.size(), 300);

    QCOMPARE(clickButton(), QStringList{QStringLiteral("Disk full.")});
    verifyIdle();
    const QStringList written = wholeLines(readCatalogue());
    QVERIFY2(!written.isEmpty() && written.size() < walk.size(), qPrintable(QString::number(written.size())));
    QCOMPARE(written, walk.mid(0, written.size()));
}

// Songs.list removed by someone else while the walk runs: the next append
// fails with code 2, "The specified file was not found.", and the button
// turns idle.
void TestFaultsCuelist::catalogueRemovedDuringWalk()
{
    TemporaryCurrentDir dir;
    TmpfsMount mount(QStringLiteral("m"), "size=1m");
    if (!mount.isMounted())
        QSKIP(qPrintable(mount.reason()));
    CurrentDir inside(mount.path());
    makeFiles({"VIDEO/1.avi", "VIDEO/2.avi", "VIDEO/3.avi", "VIDEO/4.avi"});

    QStringList boxes;
    bool removed = false;
    {
        RemoveDuringWalk remover(mount.path(), 2);
        if (!remover.works())
            QSKIP(qPrintable(remover.reason()));
        boxes = clickButton();
        removed = remover.removed();
    }
    QVERIFY(removed);
    QCOMPARE(boxes, QStringList{QStringLiteral("The specified file was not found.")});
    verifyIdle();
    QVERIFY(!QFile::exists(QStringLiteral("Songs.list")));
}

// A folder that cannot be read is left out without a word; everything
// else is listed.
void TestFaultsCuelist::unreadableFolderIsSkipped()
{
    TemporaryCurrentDir dir;
    makeFiles({"VIDEO/a.avi", "VIDEO/locked/x.avi", "VIDEO/locked/deeper/y.avi", "VIDEO/z/b.avi", "VIDEO/c.avi"});
    QStringList expected = listedLines();
    expected.removeIf([](const QString &line) { return line.contains(QStringLiteral(".\\VIDEO\\locked\\")); });
    QCOMPARE(expected.size(), 3);

    QVERIFY(::chmod("VIDEO/locked", 0) == 0);
    QStringList boxes;
    {
        WithoutModeOverride asAnyone;
        if (!asAnyone.works()) {
            ::chmod("VIDEO/locked", 0755);
            QSKIP("cannot give up the capability to override file modes");
        }
        DIR *stillOpen = ::opendir("VIDEO/locked");
        if (stillOpen)
            ::closedir(stillOpen);
        QVERIFY2(!stillOpen, "the folder can still be read");
        boxes = clickButton();
    }
    ::chmod("VIDEO/locked", 0755);

    QCOMPARE(boxes, QStringList{QStringLiteral("Add song finished.")});
    verifyIdle();
    QCOMPARE(wholeLines(readCatalogue()), expected);
}

// A tree so deep that its paths pass the system's limit: the folders that
// can still be opened are listed, the first that cannot is left silently,
// and nothing crashes.
void TestFaultsCuelist::pathsBeyondTheSystemLimit()
{
    TemporaryCurrentDir dir;
    const QString level(250, u'd');
    const int depth = 20;
    QVERIFY(QDir().mkdir(QStringLiteral("VIDEO")));
    // Built one level at a time from an open folder: the whole path is too
    // long for the system to take in one piece.
    int folder = ::open("VIDEO", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    QStringList expected;
    QString walkPath = QStringLiteral(".\\VIDEO");
    qsizetype nativeLength = QByteArray("./VIDEO").size();
    for (int i = 0; i <= depth; ++i) {
        const QByteArray file = "f" + QByteArray::number(i) + ".avi";
        const int fd = ::openat(folder, file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        if (nativeLength < PATH_MAX)
            expected << QString::fromLatin1(file) + u';' + walkPath + u'\\' + QString::fromLatin1(file);
        if (i == depth)
            break;
        QVERIFY(::mkdirat(folder, QFile::encodeName(level).constData(), 0755) == 0);
        const int next = ::openat(folder, QFile::encodeName(level).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
        QVERIFY(folder >= 0);
        walkPath += u'\\' + level;
        nativeLength += 1 + level.size();
    }
    ::close(folder);
    QVERIFY(nativeLength > PATH_MAX);
    QVERIFY(expected.size() < depth);

    QCOMPARE(clickButton(), QStringList{QStringLiteral("Add song finished.")});
    verifyIdle();
    // Within a level the file and the next folder come in the system's order.
    QStringList written = wholeLines(readCatalogue());
    written.sort();
    expected.sort();
    QCOMPARE(written, expected);
    // Removed from the inside out, as the paths are too long for one call.
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("VIDEO")});
}

// Links that lead round in a circle: each folder is listed once along
// every way that does not come back into itself, and links that cannot be
// resolved are listed as files.
void TestFaultsCuelist::linkLoops()
{
    TemporaryCurrentDir dir;
    makeFiles({"VIDEO/a/x.avi", "VIDEO/c/y.avi"});
    QVERIFY(QFile::link(QStringLiteral("../c"), QStringLiteral("VIDEO/a/b")));
    QVERIFY(QFile::link(QStringLiteral("../a"), QStringLiteral("VIDEO/c/d")));
    QVERIFY(QFile::link(QStringLiteral("l2"), QStringLiteral("VIDEO/l1")));
    QVERIFY(QFile::link(QStringLiteral("l1"), QStringLiteral("VIDEO/l2")));

    QCOMPARE(clickButton(), QStringList{QStringLiteral("Add song finished.")});
    verifyIdle();
    QStringList written = wholeLines(readCatalogue());
    written.sort();
    QStringList expected{"x.avi;.\\VIDEO\\a\\x.avi", "y.avi;.\\VIDEO\\a\\b\\y.avi", "y.avi;.\\VIDEO\\c\\y.avi",
                         "x.avi;.\\VIDEO\\c\\d\\x.avi", "l1;.\\VIDEO\\l1", "l2;.\\VIDEO\\l2"};
    expected.sort();
    QCOMPARE(written, expected);
}

// A folder of 100,000 files: every one gets its line.
void TestFaultsCuelist::hundredThousandFiles()
{
    TemporaryCurrentDir dir;
    QVERIFY(QDir().mkdir(QStringLiteral("VIDEO")));
    const int folder = ::open("VIDEO", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    const int count = 100000;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "song " + QByteArray::number(i) + ".avi";
        const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    ::close(folder);

    QCOMPARE(clickButton(), QStringList{QStringLiteral("Add song finished.")});
    verifyIdle();
    QStringList written = wholeLines(readCatalogue());
    QCOMPARE(written.size(), count);
    written.sort();
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected << QStringLiteral("song %1.avi;.\\VIDEO\\song %1.avi").arg(i);
    expected.sort();
    QCOMPARE(written, expected);
}

CANTORA_TEST_MAIN(TestFaultsCuelist)
#include "tst_faults_cuelist.moc"
