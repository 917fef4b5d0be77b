// Cuelist under real file-system faults: no write access, a full disk, the
// new catalogue removed or locked mid-walk, unreadable folders, lattices of
// links and a very large folder. A rebuild that fails is reported as the
// error box says, the button turns idle, and the catalogue before it stays
// byte for byte; a player starting during a rebuild reads that one.
#include "CatalogueLines.h"
#include "FaultSupport.h"
#include "TestSupport.h"

#include "builder/Unit1.h"
#include "platform/FileServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString NewCatalogue = QStringLiteral("Songs.list.new");

QByteArray readCatalogue()
{
    QFile file(QStringLiteral("Songs.list"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Makes the entries below the current folder: "x/" a folder, "x -> target"
// a symbolic link, anything else an empty file.
void makeFiles(const QStringList &entries)
{
    for (const QString &entry : entries) {
        if (entry.endsWith(u'/')) {
            QVERIFY(QDir().mkpath(entry));
        } else if (const qsizetype arrow = entry.indexOf(QStringLiteral(" -> ")); arrow >= 0) {
            const QString link = entry.left(arrow);
            QDir().mkpath(QFileInfo(link).path());
            QVERIFY(QFile::link(entry.mid(arrow + 4), link));
        } else {
            QDir().mkpath(QFileInfo(entry).path());
            touchFile(entry);
        }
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


// Holds one open of a file or folder at a set moment: the kernel keeps the
// nth open of it waiting (a fanotify permission event on the mount) while
// an action runs, however fast the walk runs. Opens that the action makes
// itself are let through meanwhile.
class AtOpen final
{
public:
    // The action gets the held file or folder, opened anew for reading.
    using Action = std::function<void(int fd)>;

    AtOpen(const QString &mountPoint, const QString &fileName, int nth, Action action)
        : m_nth(nth)
        , m_action(std::move(action))
    {
        m_fanotify = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        if (m_fanotify < 0) {
            m_reason = QStringLiteral("fanotify is not allowed here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        if (::fanotify_mark(m_fanotify, FAN_MARK_ADD | FAN_MARK_MOUNT, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD,
                            QFile::encodeName(mountPoint).constData()) != 0) {
            m_reason = QStringLiteral("fanotify cannot watch the mount: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        m_acted = ::eventfd(0, EFD_CLOEXEC);
        m_target = QFile::encodeName(QDir(mountPoint).filePath(fileName));
        m_thread = std::thread([this] { run(); });
    }
    ~AtOpen()
    {
        if (m_thread.joinable()) {
            signal(m_stop);
            m_thread.join();
        }
        for (const int fd : {m_acted, m_stop, m_fanotify}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    AtOpen(const AtOpen &) = delete;
    AtOpen &operator=(const AtOpen &) = delete;

    bool works() const { return m_reason.isEmpty(); }
    QString reason() const { return m_reason; }
    bool done() const { return m_done; }

private:
    static void signal(int eventFd)
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(eventFd, &one, sizeof one);
    }

    void allow(int fd)
    {
        const fanotify_response response{fd, FAN_ALLOW};
        [[maybe_unused]] const ssize_t n = ::write(m_fanotify, &response, sizeof response);
        ::close(fd);
    }

    bool isTarget(int fd) const
    {
        char target[PATH_MAX];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        return n > 0 && QByteArray(target, n) == m_target;
    }

    void run()
    {
        int opens = 0;
        int held = -1;
        std::thread actor;
        for (;;) {
            pollfd fds[3] = {{m_fanotify, POLLIN, 0}, {m_stop, POLLIN, 0}, {m_acted, POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[2].revents) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(m_acted, &count, sizeof count);
                actor.join();
                // Done before the open goes on: the walk may end at once.
                m_done = true;
                allow(held);
                held = -1;
            }
            if (fds[1].revents)
                break;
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
                if (held < 0 && !m_done && isTarget(event->fd) && ++opens == m_nth) {
                    held = event->fd;
                    actor = std::thread([this, held] {
                        m_action(held);
                        signal(m_acted);
                    });
                    continue;
                }
                allow(event->fd);
            }
        }
        if (actor.joinable())
            actor.join();
        if (held >= 0)
            allow(held);
    }

    int m_nth;
    Action m_action;
    int m_fanotify = -1;
    int m_stop = -1;
    int m_acted = -1;
    QByteArray m_target;
    QString m_reason;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// How a rebuild is made to fail.
enum class Failure {
    ImmutableCatalogue,
    ImmutableFolder,
    ReadOnlyMount,
    DiskFull,
    NewCatalogueRemoved,
    NewCatalogueLocked,
};

// The rebuild opens Songs.list.new once, and holds it under its lock to the
// end.
constexpr int OnlyOpen = 1;
// A folder below VIDEO: when the walk opens it, the rebuild is under way.
const QString MidWalk = QStringLiteral("VIDEO/sub");

} // namespace

Q_DECLARE_METATYPE(Failure)

class TestFaultsCuelist final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void failedRebuildKeepsTheCatalogue_data();
    void failedRebuildKeepsTheCatalogue();
    void playerDuringRebuildReadsTheOldCatalogue();
    void unreadableFolderIsSkipped();
    void eachFolderOnce_data();
    void eachFolderOnce();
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

void TestFaultsCuelist::failedRebuildKeepsTheCatalogue_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("box");

    QTest::newRow("immutable catalogue") << Failure::ImmutableCatalogue << "File access denied.";
    QTest::newRow("immutable folder") << Failure::ImmutableFolder << "File access denied.";
    QTest::newRow("read-only mount") << Failure::ReadOnlyMount << "File access denied.";
    QTest::newRow("disk full part-way") << Failure::DiskFull << "Disk full.";
    QTest::newRow("new catalogue removed part-way") << Failure::NewCatalogueRemoved
                                                    << "The specified file was not found.";
    // Another program's lock: no endless wait, but the sharing violation.
    QTest::newRow("new catalogue locked by another process") << Failure::NewCatalogueLocked << "I/O error 32.";
}

// A rebuild that fails shows its error, turns the button idle, removes what
// it wrote and leaves the catalogue as it was, byte for byte.
void TestFaultsCuelist::failedRebuildKeepsTheCatalogue()
{
    QFETCH(Failure, failure);
    QFETCH(QString, box);

    // Started before the test opens anything, fanotify's descriptor above all.
    std::optional<LockHolder> otherProcess;
    if (failure == Failure::NewCatalogueLocked) {
        otherProcess.emplace();
        QVERIFY(otherProcess->started());
    }
    TemporaryCurrentDir dir;
    TmpfsMount mount(QStringLiteral("m"), failure == Failure::DiskFull ? "size=16k" : "size=1m");
    if (!mount.isMounted())
        QSKIP(qPrintable(mount.reason()));
    CurrentDir inside(mount.path());
    const QByteArray old = "old.avi;.\\VIDEO\\old.avi\r\nolder.avi;.\\VIDEO\\sub\\older.avi\r\n";
    dir.write(QStringLiteral("m/Songs.list"), old);
    if (failure == Failure::DiskFull) {
        // Long names, so that lines straddle the tmpfs's pages and the
        // failing write is a short one as well as a refused one.
        QStringList files;
        for (int i = 0; i < 300; ++i)
            files << QStringLiteral("library/%1 %2.avi").arg(i, 3, 10, QChar(u'0')).arg(QString(150, u'x'));
        CurrentDir outside(dir.path());
        makeFiles(files);
        QVERIFY(QFile::link(dir.path() + QStringLiteral("/library"), mount.path() + QStringLiteral("/VIDEO")));
    } else {
        makeFiles({"VIDEO/1.avi", "VIDEO/2.avi", "VIDEO/sub/3.avi", "VIDEO/4.avi"});
    }

    bool inPlace = true;
    std::unique_ptr<AtOpen> atOpen;
    switch (failure) {
    case Failure::ImmutableCatalogue:
        inPlace = setImmutable(QStringLiteral("Songs.list"), true);
        break;
    case Failure::ImmutableFolder:
        inPlace = setImmutable(QStringLiteral("."), true);
        break;
    case Failure::ReadOnlyMount:
        inPlace = mount.makeReadOnly();
        break;
    case Failure::DiskFull:
        break;
    case Failure::NewCatalogueRemoved:
        // Removed while the walk is under way; the lines still go to the
        // file the rebuild holds open, which then has no name to move.
        atOpen = std::make_unique<AtOpen>(
            mount.path(), MidWalk, 1,
            [path = QFile::encodeName(mount.path() + u'/' + NewCatalogue)](int) { ::unlink(path.constData()); });
        break;
    case Failure::NewCatalogueLocked:
        atOpen = std::make_unique<AtOpen>(mount.path(), NewCatalogue, OnlyOpen,
                                          [&otherProcess](int fd) { otherProcess->lock(fd); });
        break;
    }
    if (!inPlace)
        QSKIP("this system does not let the test take write access away");
    if (atOpen && !atOpen->works())
        QSKIP(qPrintable(atOpen->reason()));

    const QStringList boxes = clickButton();
    if (failure == Failure::ImmutableCatalogue)
        setImmutable(QStringLiteral("Songs.list"), false);
    else if (failure == Failure::ImmutableFolder)
        setImmutable(QStringLiteral("."), false);
    if (atOpen)
        QVERIFY(atOpen->done());
    atOpen.reset();
    otherProcess.reset();

    QCOMPARE(boxes, QStringList{box});
    verifyIdle();
    QCOMPARE(readCatalogue(), old);
    QVERIFY(!QFile::exists(NewCatalogue));
}

// A player that starts while the walk is under way reads the catalogue
// before it, whole, while the rebuild holds its new one under its lock;
// once the rebuild is done, the new one is in its place.
void TestFaultsCuelist::playerDuringRebuildReadsTheOldCatalogue()
{
    TemporaryCurrentDir dir;
    TmpfsMount mount(QStringLiteral("m"), "size=1m");
    if (!mount.isMounted())
        QSKIP(qPrintable(mount.reason()));
    CurrentDir inside(mount.path());
    const QByteArray old = CatalogueLines::bytes({CatalogueLines::line(QStringLiteral("old.avi"))});
    dir.write(QStringLiteral("m/Songs.list"), old);
    makeFiles({"VIDEO/1.avi", "VIDEO/2.avi", "VIDEO/sub/3.avi", "VIDEO/4.avi"});
    const QStringList walk = CatalogueLines::walk(QStringLiteral("."));

    QByteArray readMeanwhile = "<not read>";
    FileServices::SystemError readError = -1;
    int lockMeanwhile = 0; // flock's errno for a reader of the new catalogue
    {
        const QString catalogue = mount.path() + QStringLiteral("/Songs.list");
        const QByteArray newCatalogue = QFile::encodeName(mount.path() + u'/' + NewCatalogue);
        AtOpen atOpen(mount.path(), MidWalk, 1, [&](int) {
            readError = FileServices::readWholeFile(catalogue, qsizetype(1) << 30, readMeanwhile);
            const int fd = ::open(newCatalogue.constData(), O_RDONLY | O_CLOEXEC);
            lockMeanwhile = fd < 0 ? ENOENT : ::flock(fd, LOCK_SH | LOCK_NB) == 0 ? 0 : errno;
            if (fd >= 0)
                ::close(fd);
        });
        if (!atOpen.works())
            QSKIP(qPrintable(atOpen.reason()));
        QCOMPARE(clickButton(), QStringList{QStringLiteral("Add song finished.")});
        QVERIFY(atOpen.done());
    }
    // The rebuild was under way, its new catalogue there and locked.
    QCOMPARE(lockMeanwhile, EWOULDBLOCK);
    QCOMPARE(readError, 0);
    QCOMPARE(readMeanwhile, old);
    QCOMPARE(CatalogueLines::split(readCatalogue()), walk);
    QVERIFY(!QFile::exists(NewCatalogue));
}

// A folder that cannot be read is left out without a word; everything
// else is listed.
void TestFaultsCuelist::unreadableFolderIsSkipped()
{
    TemporaryCurrentDir dir;
    makeFiles({"VIDEO/a.avi", "VIDEO/locked/x.avi", "VIDEO/locked/deeper/y.avi", "VIDEO/z/b.avi", "VIDEO/c.avi"});
    QStringList expected = CatalogueLines::walk(QStringLiteral("."));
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
    QCOMPARE(CatalogueLines::split(readCatalogue()), expected);
}

void TestFaultsCuelist::eachFolderOnce_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("songs");    // the files, each of which must have one line
    QTest::addColumn<QStringList>("deadEnds"); // lines of links that lead to no file

    // Each level holds a song and two links to the next level: along
    // paths alone the last level is reached 2^19 ways.
    QStringList lattice{"VIDEO/start -> ../levels/0"};
    QStringList latticeSongs;
    for (int level = 0; level < 20; ++level) {
        const QString folder = QStringLiteral("levels/%1/").arg(level);
        lattice << folder + QStringLiteral("song %1.avi").arg(level);
        latticeSongs << folder + QStringLiteral("song %1.avi").arg(level);
        if (level < 19) {
            lattice << folder + QStringLiteral("a -> ../%1").arg(level + 1)
                    << folder + QStringLiteral("b -> ../%1").arg(level + 1);
        }
    }
    QTest::newRow("lattice of links, 20 levels") << lattice << latticeSongs << QStringList();
    QTest::newRow("links to the walk's own root")
        << QStringList{"VIDEO/x.avi", "VIDEO/a/y.avi", "VIDEO/a/root -> <root>", "VIDEO/a/up -> ..",
                       "VIDEO/self -> ."}
        << QStringList{"VIDEO/x.avi", "VIDEO/a/y.avi"} << QStringList();
    QTest::newRow("folders linked to each other")
        << QStringList{"VIDEO/a/x.avi", "VIDEO/c/y.avi", "VIDEO/a/b -> ../c", "VIDEO/c/d -> ../a"}
        << QStringList{"VIDEO/a/x.avi", "VIDEO/c/y.avi"} << QStringList();
    QTest::newRow("one folder along two paths")
        << QStringList{"outside/z.avi", "VIDEO/one -> ../outside", "VIDEO/two -> ../outside"}
        << QStringList{"outside/z.avi"} << QStringList();
    QTest::newRow("links that lead nowhere are files")
        << QStringList{"VIDEO/a.avi", "VIDEO/l1 -> l2", "VIDEO/l2 -> l1", "VIDEO/gone -> missing"}
        << QStringList{"VIDEO/a.avi"}
        << QStringList{"l1;.\\VIDEO\\l1", "l2;.\\VIDEO\\l2", "gone;.\\VIDEO\\gone"};
}

// Each folder is walked once per rebuild, whatever links lead to it again:
// every file has exactly one line, which leads to it, and the walk ends.
void TestFaultsCuelist::eachFolderOnce()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, songs);
    QFETCH(QStringList, deadEnds);

    TemporaryCurrentDir dir;
    tree.replaceInStrings(QStringLiteral("<root>"), dir.path() + QStringLiteral("/VIDEO"));
    makeFiles(tree);

    QCOMPARE(clickButton(), QStringList{QStringLiteral("Add song finished.")});
    verifyIdle();
    QStringList reached;
    QStringList unreached;
    for (const QString &line : CatalogueLines::split(readCatalogue())) {
        const qsizetype path = line.indexOf(QStringLiteral(";.\\VIDEO\\"));
        QVERIFY2(path > 0, qPrintable(line));
        QByteArray songPath = line.mid(path + 1).toUtf8();
        songPath.replace('\\', '/');
        // Qt gives a path for some links that lead nowhere; the system does not.
        char file[PATH_MAX];
        if (::realpath(songPath.constData(), file))
            reached << QDir(dir.path()).relativeFilePath(QFile::decodeName(file));
        else
            unreached << line;
    }
    reached.sort();
    songs.sort();
    QCOMPARE(reached, songs);
    unreached.sort();
    deadEnds.sort();
    QCOMPARE(unreached, deadEnds);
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
    QStringList written = CatalogueLines::split(readCatalogue());
    QCOMPARE(written.size(), count);
    written.sort();
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected << CatalogueLines::line(QStringLiteral("song %1.avi").arg(i));
    expected.sort();
    QCOMPARE(written, expected);
}

CANTORA_TEST_MAIN(TestFaultsCuelist)
#include "tst_faults_cuelist.moc"
