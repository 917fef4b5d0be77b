// Cantora's catalogue as another program or a hostile disk may leave it: a
// device, a pipe or a socket in its place, a file too large to be one, a
// lock that another process holds. Creating the search window shows the
// "Cannot open file" box and start-up goes on with an empty list, without
// waiting for ever and without spending memory on the file.
#include "FaultSupport.h"
#include "TestSupport.h"

#include "platform/TListView.h"
#include "player/windows/UFormSong.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What stands where the catalogue belongs.
enum class Catalogue {
    Zero,            // a link to /dev/zero, which never ends
    Random,          // a link to /dev/urandom
    Fifo,            // a named pipe that nobody writes to
    Socket,          // a listening local socket
    OverSized,       // a sparse file one byte over 1 GiB
    Locked,          // a song file under another process's exclusive lock
    LetGoInTime,     // the same, let go well within the wait
    LinkToSongFile,  // a link to a song file
};

const QByteArray SongLine = "a.avi;.\\VIDEO\\a.avi\r\n";


// The most memory the process has held so far, in bytes.
long long peakMemory()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

} // namespace

Q_DECLARE_METATYPE(Catalogue)

class TestFaultsCatalogue final : public QObject
{
    Q_OBJECT

private slots:
    void searchWindowStarts_data();
    void searchWindowStarts();
};

void TestFaultsCatalogue::searchWindowStarts_data()
{
    QTest::addColumn<Catalogue>("catalogue");
    QTest::addColumn<QString>("reason"); // empty: the catalogue loads

    QTest::newRow("/dev/zero") << Catalogue::Zero << "Not a regular file";
    QTest::newRow("/dev/urandom") << Catalogue::Random << "Not a regular file";
    QTest::newRow("FIFO without a writer") << Catalogue::Fifo << "Not a regular file";
    QTest::newRow("socket") << Catalogue::Socket << "No such device or address";
    QTest::newRow("over 1 GiB") << Catalogue::OverSized << "File too large";
    QTest::newRow("locked by another process")
        << Catalogue::Locked << "The process cannot access the file because it is being used by another process";
    QTest::newRow("lock let go within the wait") << Catalogue::LetGoInTime << QString();
    QTest::newRow("link to a song file") << Catalogue::LinkToSongFile << QString();
}

// The search window's creation reads only a regular file of bounded size,
// and waits for another program's lock only for a while: otherwise the
// "Cannot open file" box names the catalogue and the reason, and the
// window starts with an empty list.
void TestFaultsCatalogue::searchWindowStarts()
{
    QFETCH(Catalogue, catalogue);
    QFETCH(QString, reason);

    // Started before the test opens anything the other process need not hold.
    std::optional<LockHolder> otherProcess;
    if (catalogue == Catalogue::Locked || catalogue == Catalogue::LetGoInTime)
        otherProcess.emplace();
    TemporaryCurrentDir dir;
    int listening = -1;
    switch (catalogue) {
    case Catalogue::Zero:
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), QStringLiteral("Songs.list")));
        break;
    case Catalogue::Random:
        QVERIFY(QFile::link(QStringLiteral("/dev/urandom"), QStringLiteral("Songs.list")));
        break;
    case Catalogue::Fifo:
        QVERIFY(::mkfifo("Songs.list", 0644) == 0);
        break;
    case Catalogue::Socket: {
        listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "Songs.list");
        QVERIFY(::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
        QVERIFY(::listen(listening, 1) == 0);
        break;
    }
    case Catalogue::OverSized: {
        // Sparse: it takes no room on the disk.
        QFile file(QStringLiteral("Songs.list"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize((qint64(1) << 30) + 1));
        break;
    }
    case Catalogue::Locked:
    case Catalogue::LetGoInTime: {
        dir.write(QStringLiteral("Songs.list"), SongLine);
        const int fd = ::open("Songs.list", O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const bool locked = otherProcess->lock(fd);
        ::close(fd);
        QVERIFY(locked);
        break;
    }
    case Catalogue::LinkToSongFile:
        dir.write(QStringLiteral("songs.txt"), SongLine);
        QVERIFY(QFile::link(QStringLiteral("songs.txt"), QStringLiteral("Songs.list")));
        break;
    }

    std::thread letGo;
    if (catalogue == Catalogue::LetGoInTime) {
        letGo = std::thread([&otherProcess] {
            // The other program holds the lock for a while, well within the
            // reader's wait, and then lets go.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            otherProcess->letGo();
        });
    }
    const long long memoryBefore = peakMemory();
    QStringList boxes;
    TFrmSong *created = nullptr;
    {
        MessageBoxWatcher watcher;
        Application()->createForm(created);
        boxes = watcher.texts;
    }
    const std::unique_ptr<TFrmSong> form(created);
    const long long memorySpent = peakMemory() - memoryBefore;
    if (letGo.joinable())
        letGo.join();
    otherProcess.reset();
    if (listening >= 0)
        ::close(listening);

    QVERIFY(form);
    if (reason.isEmpty()) {
        QCOMPARE(boxes, QStringList());
        QCOMPARE(form->ListView1->model()->rowCount(), 1);
        QCOMPARE(form->ListView1->model()->index(0, 0).data().toString(), QStringLiteral("a.avi"));
    } else {
        const QString path = QDir::toNativeSeparators(QDir::currentPath() + QStringLiteral("/Songs.list"));
        QCOMPARE(boxes, QStringList{QStringLiteral("Cannot open file \"%1\". %2.").arg(path, reason)});
        QCOMPARE(form->ListView1->model()->rowCount(), 0);
    }
    // Nothing is read into memory that is not a catalogue.
    QVERIFY2(memorySpent < 64 * 1024 * 1024, qPrintable(QString::number(memorySpent)));
}

CANTORA_TEST_MAIN(TestFaultsCatalogue)
#include "tst_faults_catalogue.moc"
