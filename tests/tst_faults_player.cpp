// Cantora against hostile input: broken catalogues, queued files that are
// not videos, song names that need care, and addresses that must stay local
// files. Nothing may crash, hang, show a stray dialog or reach the network.
#include "CatalogueLines.h"
#include "FaultSupport.h"
#include "ProgramFixture.h"
#include "TestMedia.h"
#include "TestSupport.h"

#include "catalogue/SongList.h"
#include "platform/Errors.h"
#include "player/windows/Forms.h"
#include "player/windows/MediaAddress.h"
#include "player/windows/SongCatalogue.h"
#include "platform/TListView.h"
#include "player/control/TWindowsMediaPlayer.h"
#include "player/windows/UFormAbout.h"
#include "player/windows/UFormMain.h"
#include "player/windows/UFormSong.h"
#include "player/windows/UFormSplash.h"
#include "player/windows/UFrmListSong.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <csignal>
#include <cstring>
#include <random>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

const QString NoMapping = QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page");

void sendKey(QWidget *to, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(to, &release);
}

// Queues the search list's row as a user does: select it, Enter.
void queueSong(int row)
{
    FrmSong->Show();
    FrmSong->ListView1->setSelectedRow(row);
    FrmSong->ListView1->setFocus();
    QTest::keyClick(FrmSong->ListView1, Qt::Key_Return);
}

// Plays the queue window's row as a user does: Alt+D, select it, Enter.
void playFromQueue(int row)
{
    sendKey(FrmMain->WindowsMediaPlayer1, Qt::Key_D, Qt::AltModifier);
    QVERIFY(FrmListSong->isVisible());
    FrmListSong->ListView1->setSelectedRow(row);
    FrmListSong->ListView1->setFocus();
    QTest::keyClick(FrmListSong->ListView1, Qt::Key_Return);
}

QString loadError(TListView &view)
{
    try {
        LoadSongList(&view, QStringLiteral("./Songs.list"));
    } catch (const Exception &error) {
        return error.message();
    }
    return QString();
}

// A line for the catalogue: the caption and the file's path below
// VIDEO/faults, with "/".
QByteArray songLine(const QString &caption, const QString &pathBelowFaults)
{
    return CatalogueLines::bytes({CatalogueLines::line(caption, QStringLiteral("faults/") + pathBelowFaults)});
}

} // namespace

class TestFaultsPlayer final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void hostileCatalogue_data();
    void hostileCatalogue();
    void badQueuedFile_data();
    void badQueuedFile();
    void oddSongNames_data();
    void oddSongNames();
    void addressesStayLocalFiles_data();
    void addressesStayLocalFiles();
    void nothingReachesTheNetwork();
    void catalogueCannotChangeACommand();
    void loadWhileCuelistRewrites();

private:
    QString m_faults; // VIDEO/faults below the program folder
    QString m_video;  // a playable video, long enough to be still playing when checked
};

void TestFaultsPlayer::initTestCase()
{
    m_faults = ProgramFolder() + QStringLiteral("/VIDEO/faults");
    QDir(m_faults).removeRecursively();
    QVERIFY(QDir().mkpath(m_faults));
    m_video = m_faults + QStringLiteral("/good.avi");
    QString error;
    QVERIFY2((TestMedia{.seconds = 60, .sampleRate = 8000}.make(m_video, &error)), qPrintable(error));
}

void TestFaultsPlayer::cleanupTestCase()
{
    QDir(m_faults).removeRecursively();
}

void TestFaultsPlayer::hostileCatalogue_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("error"); // %1: the catalogue's full path
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("captionSize"); // of the first row, or -1

    QTest::newRow("missing") << "missing" << "Cannot open file \"%1\". No such file or directory" << 0 << -1;
    QTest::newRow("empty") << "empty" << "" << 0 << -1;
    QTest::newRow("100 MB of random bytes") << "random" << NoMapping << 0 << -1;
    QTest::newRow("one 10 MB line") << "long line" << "" << 1 << 5'000'000;
    QTest::newRow("one 10 MB line without a path") << "long field" << "List index out of bounds (1)" << 1 << 10'000'000;
    QTest::newRow("full of NUL bytes") << "nul" << "" << 0 << -1;
    QTest::newRow("a line, then NUL bytes") << "line nul" << "" << 1 << 1;
    QTest::newRow("UTF-16 with its mark") << "utf-16" << NoMapping << 0 << -1;
    QTest::newRow("Latin-1") << "latin-1" << NoMapping << 0 << -1;
    QTest::newRow("Thai in TIS-620") << "tis-620" << NoMapping << 0 << -1;
    QTest::newRow("Thai in UTF-8 with a mark") << "utf-8 thai" << "" << 1 << 10;
    // Both marks belong to the name: only the file's own first mark goes.
    QTest::newRow("a name that starts with two marks") << "marks" << "" << 1 << 3;
    QTest::newRow("a folder") << "folder" << "Cannot open file \"%1\". Is a directory" << 0 << -1;
    QTest::newRow("a pipe nobody writes to") << "fifo" << "Cannot open file \"%1\". Not a regular file" << 0 << -1;
}

// Whatever Songs.list holds, the load ends, with the error the catalogue's
// rules give or with the rows they give, and never crashes or hangs.
void TestFaultsPlayer::hostileCatalogue()
{
    QFETCH(QString, how);
    QFETCH(QString, error);
    QFETCH(int, rows);
    QFETCH(int, captionSize);

    TemporaryCurrentDir dir;
    const QString file = QStringLiteral("Songs.list");
    if (how == "empty") {
        dir.write(file, QByteArray());
    } else if (how == "random") {
        QByteArray bytes(100 * 1024 * 1024, Qt::Uninitialized);
        std::mt19937_64 random(7);
        for (qsizetype i = 0; i + 8 <= bytes.size(); i += 8) {
            const quint64 value = random();
            std::memcpy(bytes.data() + i, &value, 8);
        }
        dir.write(file, bytes);
    } else if (how == "long line") {
        dir.write(file, QByteArray(5'000'000, 'a') + ';' + QByteArray(5'000'000, 'b') + "\r\n");
    } else if (how == "long field") {
        dir.write(file, QByteArray(10'000'000, 'a'));
    } else if (how == "nul") {
        dir.write(file, QByteArray(1024 * 1024, '\0'));
    } else if (how == "line nul") {
        dir.write(file, "a;b\r\n" + QByteArray(4096, '\0') + "c;d\r\n");
    } else if (how == "utf-16") {
        dir.write(file, QByteArray("\xFF\xFE" "a\0;\0b\0\r\0\n\0", 12));
    } else if (how == "latin-1") {
        dir.write(file, "caf\xE9.avi;.\\VIDEO\\caf\xE9.avi\r\n");
    } else if (how == "tis-620") {
        dir.write(file, "\xA4\xD9\xE8\xA4\xCD\xA7.avi;.\\VIDEO\\\xA4\xD9\xE8\xA4\xCD\xA7.avi\r\n");
    } else if (how == "utf-8 thai") {
        dir.write(file, QStringLiteral("\uFEFF\u0E04\u0E39\u0E48\u0E04\u0E2D\u0E07.avi;.\\VIDEO\\\u0E04\u0E39\u0E48\u0E04\u0E2D\u0E07.avi\r\n").toUtf8());
    } else if (how == "marks") {
        dir.write(file, ";\xEF\xBB\xBF\xEF\xBB\xBF" "a;b\r\n");
    } else if (how == "folder") {
        QVERIFY(QDir().mkdir(file));
    } else if (how == "fifo") {
        QVERIFY(::mkfifo("Songs.list", 0644) == 0);
    }

    TListView view;
    const QString raised = loadError(view);
    const QString path = QDir::toNativeSeparators(dir.path() + u'/' + file);
    QCOMPARE(raised, error.contains(u'%') ? error.arg(path) : error);
    const Catalogue::SongList &songs = SongListOf(&view);
    QCOMPARE(songs.rows().count(), rows);
    if (captionSize >= 0)
        QCOMPARE(songs.rows().caption(0).size(), captionSize);
    QCOMPARE(songs.rowCount(), rows);
}

void TestFaultsPlayer::badQueuedFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("missing") << "missing";
    QTest::newRow("zero bytes") << "zero bytes";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("not a video") << "text";
    QTest::newRow("random bytes") << "random";
    QTest::newRow("a folder") << "folder";
}

// A queued song whose file is missing or is no video: no dialog, the
// player goes on to the next song, and the keys still work: Alt+P plays,
// Alt+D shows the queue, Enter there plays a row, the bad one included.
void TestFaultsPlayer::badQueuedFile()
{
    QFETCH(QString, how);
    const QString bad = m_faults + QStringLiteral("/bad.avi");
    QFile::remove(bad);
    QDir(bad).removeRecursively();
    if (how == "zero bytes") {
        touchFile(bad);
    } else if (how == "truncated") {
        // A short song cut to a third: what is left of it plays for a
        // second, where a third of the long one played twenty, close to the
        // time that the checks below allow.
        QVERIFY((TestMedia{.seconds = 3, .sampleRate = 8000}.make(bad)));
        QVERIFY(QFile::resize(bad, QFileInfo(bad).size() / 3));
    } else if (how == "text") {
        QFile text(bad);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("This is not a video.\n");
    } else if (how == "random") {
        QFile noise(bad);
        QVERIFY(noise.open(QIODevice::WriteOnly));
        std::mt19937 random(11);
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random());
        noise.write(bytes);
    } else if (how == "folder") {
        QVERIFY(QDir().mkpath(bad));
    }

    Program program(songLine(QStringLiteral("bad.avi"), QStringLiteral("bad.avi"))
                    + songLine(QStringLiteral("good.avi"), QStringLiteral("good.avi")));
    auto *player = program.player();
    queueSong(0);
    queueSong(1);
    QTRY_COMPARE(player->currentPlaylist.count(), 2);

    sendKey(player, Qt::Key_P, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(player->currentPath(), m_video, 20000);
    QTRY_COMPARE(player->playState(), 3);

    // From the queue: the bad row stops nothing for good; the playlist goes
    // on from it to the good one, and the good row plays too.
    playFromQueue(0);
    QTRY_COMPARE_WITH_TIMEOUT(player->currentPath(), m_video, 20000);
    QTRY_COMPARE(player->playState(), 3);
    playFromQueue(1);
    QTRY_COMPARE_WITH_TIMEOUT(player->currentPath(), m_video, 20000);
    QTRY_COMPARE(player->playState(), 3);

    QCOMPARE(program.boxes.texts, QStringList());
    QFile::remove(bad);
    QDir(bad).removeRecursively();
}

void TestFaultsPlayer::oddSongNames_data()
{
    // the file's name below VIDEO\faults, and a decoy that a wrong reading
    // of the name would open instead
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("decoy");
    QTest::newRow("#") << "take#2.avi" << "take";
    QTest::newRow("%") << "100%41.avi" << "100A.avi";
    QTest::newRow("?") << "what?x=1.avi" << "what";
    QTest::newRow("spaces") << "  two  spaces .avi" << "two";
    QTest::newRow("Thai") << QStringLiteral("\u0E04\u0E39\u0E48\u0E04\u0E2D\u0E07.avi") << "";
    QTest::newRow("emoji") << QStringLiteral("\U0001F3A4 mic.avi") << "";
    QTest::newRow("leading -") << "-loop.avi" << "";
    QTest::newRow("leading --") << "--start=50.avi" << "";
    QTest::newRow("..") << "..avi" << "";
    QTest::newRow("dots in a folder") << "sub/../../faults/dots.avi" << "";
}

// Each odd name, queued from the search window, plays its own file.
void TestFaultsPlayer::oddSongNames()
{
    QFETCH(QString, name);
    QFETCH(QString, decoy);
    const QString target = QDir::cleanPath(m_faults + u'/' + name);
    QDir().mkpath(m_faults + QStringLiteral("/sub"));
    QFile::remove(target);
    QVERIFY(QFile::copy(m_video, target));
    if (!decoy.isEmpty()) {
        QFile::remove(m_faults + u'/' + decoy);
        QVERIFY(QFile::copy(m_video, m_faults + u'/' + decoy));
    }
    Program program(songLine(name, name));
    const QString address = MediaAddress(SongListOf(FrmSong->ListView1).rows().subItem(0, 0));
    QVERIFY2(address.startsWith(QStringLiteral("file:///")), qPrintable(address));
    const QString rest = address.mid(7);
    for (QChar c : {u' ', u'#', u'?'})
        QVERIFY2(!rest.contains(c), qPrintable(address));
    QVERIFY(QUrl(address, QUrl::StrictMode).isValid());

    queueSong(0);
    auto *player = program.player();
    QTRY_COMPARE(player->currentPlaylist.count(), 1);
    QCOMPARE(player->currentPlaylist.item(0), target);
    sendKey(player, Qt::Key_P, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(player->currentPath(), target, 20000);
    QTRY_COMPARE(player->playState(), 3);
    QCOMPARE(program.boxes.texts, QStringList());

    QFile::remove(target);
    if (!decoy.isEmpty())
        QFile::remove(m_faults + u'/' + decoy);
}

void TestFaultsPlayer::addressesStayLocalFiles_data()
{
    // a song path, and the file below the program folder that it names
    QTest::addColumn<QString>("songPath");
    QTest::addColumn<QString>("file");
    QTest::newRow("http: as a folder") << ".\\VIDEO\\http:\\x.avi" << "VIDEO/http:/x.avi";
    QTest::newRow(":// inside") << ".\\VIDEO\\http://127.0.0.1:9\\x.avi" << "VIDEO/http:/127.0.0.1:9/x.avi";
    QTest::newRow("a whole web address") << "http://127.0.0.1:9/x.avi" << "http:/127.0.0.1:9/x.avi";
    QTest::newRow("ytdl://") << "ytdl://x" << "ytdl:/x";
    QTest::newRow("a leading slash") << "/etc/passwd" << "etc/passwd";
    QTest::newRow("a network share") << "\\\\server\\share\\x.avi" << "server/share/x.avi";
    QTest::newRow("a drive") << "C:\\x.avi" << "C:/x.avi";
    QTest::newRow("a lone dash") << "-" << "-";
    QTest::newRow("mpv's own schemes") << "av://lavfi:sine" << "av:/lavfi:sine";
    // ".." is taken as written: the path says where it leads. The catalogue
    // is the user's own file, and Windows reads such a path the same way.
    QTest::newRow("..\\ back into the folder") << ".\\VIDEO\\sub\\..\\x.avi" << "VIDEO/x.avi";
    QTest::newRow("..\\ out of VIDEO") << ".\\VIDEO\\..\\x" << "x";
    QTest::newRow("..\\ out of the program folder") << "..\\..\\x.avi" << "../../x.avi";
}

// The address is always a file:// URL of the file that the song path names
// under the program folder, and the player takes it as that local file.
void TestFaultsPlayer::addressesStayLocalFiles()
{
    QFETCH(QString, songPath);
    QFETCH(QString, file);
    const QString expected = QDir::cleanPath(ProgramFolder() + u'/' + file);

    const QString address = MediaAddress(songPath);
    const QUrl url(address, QUrl::StrictMode);
    QVERIFY2(url.isValid() && url.scheme() == QStringLiteral("file") && url.host().isEmpty(), qPrintable(address));
    QCOMPARE(url.toLocalFile(), expected);

    TWindowsMediaPlayer player(nullptr, {QStringLiteral("vo=null"), QStringLiteral("ao=null")});
    player.currentPlaylist.appendItem(player.mediaCollection.add(address));
    QCOMPARE(player.currentPlaylist.item(0), expected);
}

// Addresses and files that would lead the player to the network or to an
// outside program lead nowhere: a web address as a song path, a playlist
// or a stream index saved under a video's name, ytdl://. Nothing connects
// to the listening server, no outside program runs, and the next song plays.
void TestFaultsPlayer::nothingReachesTheNetwork()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connections;
            socket->abort();
            socket->deleteLater();
        }
    });
    const QByteArray web = "http://127.0.0.1:" + QByteArray::number(server.serverPort());

    // Outside programs that would leave a mark if they ever ran.
    const QString bin = m_faults + QStringLiteral("/bin");
    const QString mark = m_faults + QStringLiteral("/ran");
    QDir().mkpath(bin);
    for (const QString &tool : {QStringLiteral("yt-dlp"), QStringLiteral("youtube-dl")}) {
        QFile script(bin + u'/' + tool);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\ntouch '" + QFile::encodeName(mark) + "'\nexit 1\n");
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + oldPath);

    auto write = [this](const QString &name, const QByteArray &bytes) {
        QFile file(m_faults + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(QStringLiteral("playlist.avi"), "#EXTM3U\n" + web + "/from-playlist.avi\n" + QFile::encodeName(m_video) + "\n");
    write(QStringLiteral("stream.avi"), "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + web
                                            + "/segment.ts\n#EXT-X-ENDLIST\n");
    write(QStringLiteral("list.avi"), "ffconcat version 1.0\nfile '" + web + "/concat.avi'\n");

    Program program(QByteArray("web;") + web + "/song.avi\r\n"
                    + songLine(QStringLiteral("playlist"), QStringLiteral("playlist.avi"))
                    + songLine(QStringLiteral("stream"), QStringLiteral("stream.avi"))
                    + songLine(QStringLiteral("list"), QStringLiteral("list.avi"))
                    + "yt;ytdl://x\r\n"
                    + songLine(QStringLiteral("good"), QStringLiteral("good.avi")));
    auto *player = program.player();
    for (int row = 0; row < 6; ++row)
        queueSong(row);
    QTRY_COMPARE(player->currentPlaylist.count(), 6);
    sendKey(player, Qt::Key_P, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(player->currentPath(), m_video, 30000);
    QTRY_COMPARE(player->playState(), 3);
    // Played as the last queued song, not as an entry of the playlist file.
    QCOMPARE(player->currentPlaylist.count(), 6);
    QCoreApplication::processEvents();

    qputenv("PATH", oldPath);
    QCOMPARE(connections, 0);
    QVERIFY(!QFile::exists(mark));
    QCOMPARE(program.boxes.texts, QStringList());
}

// Song paths that look like commands or options are only ever file names:
// each queues one item, its own, and nothing else changes.
void TestFaultsPlayer::catalogueCannotChangeACommand()
{
    const QStringList names = {
        "a.avi replace", "b.avi\";quit;\".avi", "c;quit.avi", "${path}.avi", "--pause=no.avi",
        "e.avi append-play", "f'g.avi", "h\\i.avi", "run \"/bin/sh -c 'touch x'\".avi",
    };
    QByteArray catalogue;
    for (const QString &name : names)
        catalogue += "x;.\\VIDEO\\faults\\" + name.toUtf8() + "\r\n";
    Program program(catalogue);
    QStringList paths;
    const Catalogue::SongRows &songs = SongListOf(FrmSong->ListView1).rows();
    for (int row = 0; row < songs.count(); ++row)
        paths << songs.subItem(row, 0);
    // "c;quit.avi" is cut at its ";" by the catalogue's own rule.
    QCOMPARE(paths.size(), names.size());

    auto *player = program.player();
    for (int row = 0; row < paths.size(); ++row) {
        queueSong(row);
        QCOMPARE(player->currentPlaylist.count(), row + 1);
        QString file = paths[row].mid(QStringLiteral(".\\VIDEO\\faults\\").size());
        file.replace(u'\\', u'/');
        QCOMPARE(player->currentPlaylist.item(row), QDir::cleanPath(m_faults + u'/' + file));
        QVERIFY(player->playState() != 3);
    }
    QCOMPARE(program.boxes.texts, QStringList());
}

namespace {

// What a load of the catalogue gave: each row's caption and song path.
QStringList loadedRows(TListView &view)
{
    QStringList rows;
    const Catalogue::SongRows &songs = SongListOf(&view).rows();
    for (int row = 0; row < songs.count(); ++row)
        rows << songs.caption(row) + u'|' + songs.subItem(row, 0);
    return rows;
}

} // namespace

// Proves that Cantora starting while Cuelist rebuilds the catalogue reads the
// whole previous one: the rebuild writes Songs.list.new and only then puts it
// in Songs.list's place, so a load never sees a part of either, nor no file.
// The rebuild is held part-way while the loads run, so that they surely
// fall inside it, however fast it is.
void TestFaultsPlayer::loadWhileCuelistRewrites()
{
    const QString tool = qEnvironmentVariable("CANTORA_TEST_BINARY_DIR") + QStringLiteral("/builder/cuelist-rebuild");
    if (!QFileInfo(tool).isExecutable())
        QSKIP("cuelist-rebuild is not built");
    TemporaryCurrentDir dir;
    QDir().mkpath(QStringLiteral("VIDEO"));
    for (int i = 0; i < 20000; ++i)
        touchFile(QStringLiteral("VIDEO/%1 %2.avi").arg(i).arg(QString(40, u'n')));

    // The previous catalogue.
    QProcess first;
    first.start(tool, {});
    QVERIFY(first.waitForFinished(120000) && first.exitCode() == 0);
    TListView before;
    QCOMPARE(loadError(before), QString());
    const QStringList previous = loadedRows(before);
    QCOMPARE(previous.size(), 20000);
    // The library changes, so that the two catalogues differ.
    for (int i = 0; i < 1000; ++i)
        touchFile(QStringLiteral("VIDEO/added %1.avi").arg(i));

    // The rebuild is held part-way, its new catalogue begun and the old one
    // still in place, while players start and load; then it goes on. A
    // rebuild fast enough to rename before it was seen is tried again.
    const QString newCatalogue = QStringLiteral("Songs.list.new");
    QStringList current = previous;
    bool held = false;
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
        QProcess rebuild;
        rebuild.start(tool, {});
        QVERIFY(rebuild.waitForStarted());
        const pid_t pid = pid_t(rebuild.processId());
        // Looks every millisecond, asleep in between: on a machine of two
        // cores, a wait that spun would take the core the rebuild needs.
        QElapsedTimer clock;
        clock.start();
        bool finished = false;
        while (!QFileInfo::exists(newCatalogue) && clock.elapsed() < 30000 && !finished)
            finished = rebuild.waitForFinished(1);
        // A rebuild that is done has renamed its catalogue: nothing to hold.
        if (!finished) {
            QCOMPARE(::kill(pid, SIGSTOP), 0);
            held = QFileInfo::exists(newCatalogue);
            for (int load = 0; held && load < 3; ++load) {
                TListView view;
                QCOMPARE(loadError(view), QString());
                const QStringList rows = loadedRows(view);
                QVERIFY2(rows == current,
                         qPrintable(QStringLiteral("a load during the rebuild gave %1 rows, not the previous %2")
                                        .arg(rows.size())
                                        .arg(current.size())));
            }
            QCOMPARE(::kill(pid, SIGCONT), 0);
        }
        QVERIFY(finished || rebuild.waitForFinished(120000));
        QCOMPARE(rebuild.exitStatus(), QProcess::NormalExit);
        QCOMPARE(rebuild.exitCode(), 0);
        TListView after;
        QCOMPARE(loadError(after), QString());
        current = loadedRows(after);
    }
    QVERIFY2(held, "every rebuild renamed its catalogue before it could be held part-way; nothing was tried");
    // Once the new file took the old one's place, a load reads it whole.
    QCOMPARE(current.size(), 21000);
    QVERIFY(!QFileInfo::exists(newCatalogue));
}

CANTORA_TEST_MAIN(TestFaultsPlayer)
#include "tst_faults_player.moc"
