// A karaoke night, end to end: the built Cuelist and Cantora in a fresh
// library folder, on a private X display with a window manager and a sound
// server, driven with xdotool as a person drives them. Every check reads
// what a person would see or hear: the screen, the recorded sound, the
// catalogue on disk, the window texts (through the watching probe) and the
// exit code.

#include "Desktop.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// A solid colour, with a tone of its own on each stereo channel. Long
// enough that the first song still plays when the queue switches songs.
struct Song
{
    QString path; // below VIDEO, with "/"
    QColor colour;
    int leftHz;
    int rightHz;
    QString title;

    QString name() const { return path.section(QLatin1Char('/'), -1); }
};

const QList<Song> &songs()
{
    static const QList<Song> list{
        {QStringLiteral("Red Sunset.mp4"), QColor(0xC0, 0x20, 0x20), 440, 660, QStringLiteral("Red Sunset")},
        {QStringLiteral("Don't Stop.mp4"), QColor(0x20, 0xA0, 0x20), 330, 495, QStringLiteral("Don't Stop")},
        {QStringLiteral("ลอยกระทง.mp4"), QColor(0x20, 0x40, 0xC0), 550, 825, QStringLiteral("ลอยกระทง")},
        {QStringLiteral("Ballads/Yellow Moon.avi"), QColor(0xC0, 0xC0, 0x20), 392, 588,
         QStringLiteral("Yellow Moon")},
        {QStringLiteral("100% Cyan #1.mp4"), QColor(0x20, 0xA0, 0xA0), 494, 741, QStringLiteral("100% Cyan #1")},
        // The name in the form the builder's help suggests, in a Thai folder.
        {QStringLiteral("ลูกทุ่ง/ดวงดาว [duang dao].mp4"), QColor(0xA0, 0x20, 0xA0), 523, 784,
         QStringLiteral("ดวงดาว")},
    };
    return list;
}
const Song &song(const QString &name)
{
    for (const Song &s : songs()) {
        if (s.name() == name)
            return s;
    }
    qFatal("no song %s", qPrintable(name));
}
constexpr int SongSeconds = 60;

const QColor Desk(0xB0, 0xC4, 0xDE); // the desktop: a colour no window of ours uses
const QColor Navy(0x00, 0x00, 0x80); // the splash's letters
const QColor Blue(0x00, 0x00, 0xFF); // the search window's song names
const QColor Lime(0x00, 0xFF, 0x00); // the queue window's song names
const QColor White(0xFF, 0xFF, 0xFF);
constexpr int VideoTolerance = 18; // a solid colour after video coding and scaling

const QString Splash = QStringLiteral("^FrmSplash$");
const QString Player = QStringLiteral("^FrmMain$");
const QString Search = QStringLiteral("^FrmSong$");
const QString Queue = QStringLiteral("^FrmListSong$");
const QString About = QStringLiteral("^FrmAbout$");
const QString Builder = QStringLiteral("^Add Song to Cantora 1\\.1\\.0$");
const QString Finished = QStringLiteral("^Cuelist$");

// Sound checks.
constexpr double Audible = -60.0;   // dBFS: a tone at volume 50 reads about -40
constexpr double Silenced = 40.0;   // dB below the other channel
constexpr double OwnTone = 3.0;     // a channel's level is its own tone, within this
constexpr double OtherTone = 20.0;  // the other channel's tone stays this far below
constexpr int SettleMs = 1800;      // the balance reaches the speakers after the audio buffer

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString colourText(QRgb c)
{
    return QColor::fromRgb(c).name();
}

// Makes the songs once per build tree. Each is written beside its target
// and renamed, so an interrupted run never leaves half a file.
bool makeSongs(const QString &dir)
{
    const QString latinFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    const QString thaiFont = QStringLiteral("/usr/share/fonts/truetype/tlwg/Garuda-Bold.ttf");
    QTemporaryDir work;
    if (!work.isValid())
        return false;
    int n = 0;
    for (const Song &s : songs()) {
        ++n;
        const QString target = QDir(dir).filePath(s.path);
        if (QFileInfo::exists(target))
            continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        // The title goes through a file, so quotes, "%" and "#" need no
        // escaping in the filter graph.
        const QString titleFile = work.filePath(QStringLiteral("title%1.txt").arg(n));
        QFile title(titleFile);
        if (!title.open(QIODevice::WriteOnly) || title.write(s.title.toUtf8()) < 0)
            return false;
        title.close();
        const bool thai = std::any_of(s.title.cbegin(), s.title.cend(),
                                      [](QChar c) { return c.unicode() >= 0x0E00 && c.unicode() <= 0x0E7F; });
        const QString draw = QStringLiteral("drawtext=fontfile=%1:textfile=%2:expansion=none:fontsize=28:"
                                            "fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=6:"
                                            "x=(w-text_w)/2:y=h-text_h-24")
                                 .arg(thai ? thaiFont : latinFont, titleFile);
        const bool avi = s.path.endsWith(QLatin1String(".avi"));
        const QString tmp = work.filePath(QStringLiteral("out%1.%2").arg(n).arg(avi ? "avi" : "mp4"));
        QStringList args{
            QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
            QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("color=c=%1:s=320x240:r=10:d=%2").arg(s.colour.name()).arg(SongSeconds),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(s.leftHz).arg(SongSeconds),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(s.rightHz).arg(SongSeconds),
            QStringLiteral("-filter_complex"),
            QStringLiteral("[0:v]%1[v];[1:a][2:a]join=inputs=2:channel_layout=stereo[a]").arg(draw),
            QStringLiteral("-map"), QStringLiteral("[v]"), QStringLiteral("-map"), QStringLiteral("[a]")};
        if (avi)
            args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-q:v")
                 << QStringLiteral("4") << QStringLiteral("-c:a") << QStringLiteral("libmp3lame");
        else
            args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
                 << QStringLiteral("veryfast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
                 << QStringLiteral("-c:a") << QStringLiteral("aac");
        args << QStringLiteral("-b:a") << QStringLiteral("96k") << QStringLiteral("-shortest") << tmp;
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"), args);
        if (!ffmpeg.waitForFinished(180000) || ffmpeg.exitStatus() != QProcess::NormalExit
            || ffmpeg.exitCode() != 0)
            return false;
        if (!QFile::rename(tmp, target) && !(QFile::copy(tmp, target)))
            return false;
    }
    return true;
}

bool copyTree(const QString &from, const QString &to)
{
    bool ok = true;
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).absolutePath());
        ok = QFile::copy(source, target) && ok;
    }
    return ok;
}

// The catalogue that a walk of VIDEO in the file system's own order gives:
// one "name;.\VIDEO\sub\name" line per file, CR LF after each, in UTF-8.
void walk(const QByteArray &native, const QString &folder, QByteArray &out)
{
    DIR *dir = ::opendir(native.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = native + '/' + name;
        struct stat info {};
        if (::stat(path.constData(), &info) != 0)
            continue;
        const QString text = QFile::decodeName(name);
        if (S_ISDIR(info.st_mode))
            walk(path, folder + QLatin1Char('\\') + text, out);
        else
            out += (text + QLatin1Char(';') + folder + QLatin1Char('\\') + text + QStringLiteral("\r\n")).toUtf8();
    }
    ::closedir(dir);
}

QByteArray catalogueInWalkOrder(const QString &library)
{
    QByteArray out;
    walk(QFile::encodeName(QDir(library).filePath(QStringLiteral("VIDEO"))), QStringLiteral(".\\VIDEO"), out);
    return out;
}

// The same lines, written out by hand, in sorted order.
QStringList expectedLinesSorted()
{
    QStringList lines{
        QStringLiteral("Red Sunset.mp4;.\\VIDEO\\Red Sunset.mp4"),
        QStringLiteral("Don't Stop.mp4;.\\VIDEO\\Don't Stop.mp4"),
        QStringLiteral("ลอยกระทง.mp4;.\\VIDEO\\ลอยกระทง.mp4"),
        QStringLiteral("Yellow Moon.avi;.\\VIDEO\\Ballads\\Yellow Moon.avi"),
        QStringLiteral("100% Cyan #1.mp4;.\\VIDEO\\100% Cyan #1.mp4"),
        QStringLiteral("ดวงดาว [duang dao].mp4;.\\VIDEO\\ลูกทุ่ง\\ดวงดาว [duang dao].mp4"),
    };
    lines.sort();
    return lines;
}

// ---- what the probe saw

QJsonObject lastRecord(const QString &log, const QString &title)
{
    QJsonObject found;
    for (const QJsonObject &o : Desktop::readProbe(log)) {
        if (o.value(QStringLiteral("title")).toString() == title)
            found = o;
    }
    return found;
}

QString boxText(const QJsonObject &o)
{
    QStringList texts;
    for (const QJsonValue &v : o.value(QStringLiteral("texts")).toArray())
        texts << v.toString();
    return texts.join(QLatin1Char('\n'));
}

QJsonObject firstView(const QJsonObject &o)
{
    const QJsonArray views = o.value(QStringLiteral("views")).toArray();
    return views.isEmpty() ? QJsonObject() : views.first().toObject();
}

QStringList rowsOf(const QJsonObject &o)
{
    QStringList rows;
    for (const QJsonValue &v : firstView(o).value(QStringLiteral("rows")).toArray())
        rows << v.toString();
    return rows;
}

QString selectedCaption(const QJsonObject &o)
{
    const int row = firstView(o).value(QStringLiteral("selected")).toInt(-1);
    const QStringList rows = rowsOf(o);
    return row >= 0 && row < rows.size() ? rows.at(row) : QString();
}

QString buttonState(const QJsonObject &o)
{
    for (const QJsonValue &v : o.value(QStringLiteral("buttons")).toArray()) {
        const QJsonObject b = v.toObject();
        return b.value(QStringLiteral("text")).toString()
               + (b.value(QStringLiteral("enabled")).toBool() ? QStringLiteral(" (enabled)")
                                                                : QStringLiteral(" (disabled)"));
    }
    return {};
}

QString describe(const QJsonObject &o)
{
    return QStringLiteral("rows [%1], selected \"%2\", focus %3, edit \"%4\"")
        .arg(rowsOf(o).join(QStringLiteral(" | ")), selectedCaption(o),
             o.value(QStringLiteral("focus")).toString(),
             o.value(QStringLiteral("edits")).toArray().first().toString());
}

} // namespace

class KaraokeNight final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void aWholeNight();
    void startAndSearchUnderAThaiLayout();

private:
    QString probeLog(const QString &name) const;
    QProcess *startCantora(const QString &log);
    // Steps 3 and 4 of the night, shared with the Thai-layout run.
    WindowId splashThenPlayer(bool keepPictures);
    void findAndQueue(const QString &log, const QString &typed, const QString &expected,
                      const QStringList &queueAfter, bool firstSearch);
    // The screen filled by one song's colour (above the title box), or a
    // message saying what shows instead.
    QString waitForVideo(const QColor &colour, int timeoutMs, QImage *shot = nullptr);
    // The levels of the current step's recording over its last second,
    // after the balance has had time to settle.
    struct Heard
    {
        Desktop::Levels levels;
        double leftOwn = -200;   // left channel at the left tone
        double leftOther = -200; // left channel at the right tone
        double rightOwn = -200;
        double rightOther = -200;
        QString text() const;
    };
    std::optional<Heard> listen(const Song &s);
    // Alt+F4 is the window manager's key and closes its active window. When
    // an overlay hides, the player becomes that window again only after a
    // moment (up to two seconds seen on a busy machine); a key sent before then closes
    // nothing, so wait for it.
    bool focusBackOn(WindowId player);

    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<Library> m_library;
    QString m_cantora;
    QString m_searchKey = QStringLiteral("s"); // the key marked S on the active layout
};

QString KaraokeNight::Heard::text() const
{
    return QStringLiteral("left %1 dB (own tone %2, other %3), right %4 dB (own tone %5, other %6)")
        .arg(levels.leftDb, 0, 'f', 1)
        .arg(leftOwn, 0, 'f', 1)
        .arg(leftOther, 0, 'f', 1)
        .arg(levels.rightDb, 0, 'f', 1)
        .arg(rightOwn, 0, 'f', 1)
        .arg(rightOther, 0, 'f', 1);
}

void KaraokeNight::initTestCase()
{
    QVERIFY2(!Library::binDir().isEmpty(), "CANTORA_BIN_DIR is not set; run through ctest");
    QVERIFY2(!qEnvironmentVariable("CUELIST_BIN_DIR").isEmpty(), "CUELIST_BIN_DIR is not set; run through ctest");
    m_desktop = std::make_unique<Desktop>(Desktop::Options{.audio = true, .recordSteps = true});
    QVERIFY2(m_desktop->isReady(), qPrintable(m_desktop->failure()));
    QVERIFY(m_desktop->setKeyboardLayout(QStringLiteral("us")));
    QVERIFY(m_desktop->setBackground(Desk));

    m_desktop->step(QStringLiteral("step 1: copy generated songs into VIDEO"));
    const QString media = QDir(Library::buildDir()).filePath(QStringLiteral("e2e-night-media"));
    QVERIFY2(makeSongs(media), "ffmpeg could not make the songs");
    m_library = std::make_unique<Library>();
    QVERIFY(m_library->isValid());
    QVERIFY(copyTree(media, m_library->file(QStringLiteral("VIDEO"))));
    m_cantora = m_library->installProgram(QStringLiteral("Cantora"));
    QVERIFY2(!m_cantora.isEmpty(), "cannot copy Cantora into the library");
}

void KaraokeNight::cleanup()
{
    if (QTest::currentTestFailed())
        m_desktop->saveFailure(QString::fromLatin1(QTest::currentTestFunction()));
    m_desktop->stopAll();
    m_searchKey = QStringLiteral("s");
    m_desktop->setKeyboardLayout(QStringLiteral("us"));
}

void KaraokeNight::cleanupTestCase()
{
    m_desktop.reset();
    m_library.reset();
}

QString KaraokeNight::probeLog(const QString &name) const
{
    return QDir(m_desktop->scratchDir()).filePath(name + QStringLiteral(".probe.jsonl"));
}

QProcess *KaraokeNight::startCantora(const QString &log)
{
    return m_desktop->start(m_cantora, {}, m_library->path(), m_desktop->probeEnvironment(log));
}

QString KaraokeNight::waitForVideo(const QColor &colour, int timeoutMs, QImage *shot)
{
    Desktop &d = *m_desktop;
    // The title box sits in the bottom quarter of every song.
    const QRect area(0, 0, d.screenSize().width(), d.screenSize().height() * 7 / 10);
    QImage last;
    const bool seen = Desktop::waitUntil(
        [&] {
            last = d.screenshot();
            return !last.isNull() && Desktop::share(last, area, colour, VideoTolerance) >= 0.97;
        },
        timeoutMs, 100);
    if (shot)
        *shot = last;
    if (seen)
        return {};
    if (last.isNull())
        return QStringLiteral("no screenshot");
    return QStringLiteral("expected %1 over %2, but only %3% is; the centre shows %4")
        .arg(colour.name(), rectText(area))
        .arg(Desktop::share(last, area, colour, VideoTolerance) * 100, 0, 'f', 1)
        .arg(colourText(last.pixel(area.center())));
}

std::optional<KaraokeNight::Heard> KaraokeNight::listen(const Song &s)
{
    Desktop &d = *m_desktop;
    QTest::qWait(SettleMs + 1000);
    const QString wav = d.recordingPath();
    d.stopRecording();
    const auto length = Desktop::durationMs(wav);
    if (!length || *length < 1200)
        return std::nullopt;
    // The last second, less its final moment, which the recorder may cut.
    const int from = *length - 1000;
    const int to = *length - 100;
    const auto levels = Desktop::levels(wav, from, to);
    if (!levels)
        return std::nullopt;
    Heard h;
    h.levels = *levels;
    h.leftOwn = Desktop::toneDb(wav, 0, s.leftHz, from, to).value_or(-200);
    h.leftOther = Desktop::toneDb(wav, 0, s.rightHz, from, to).value_or(-200);
    h.rightOwn = Desktop::toneDb(wav, 1, s.rightHz, from, to).value_or(-200);
    h.rightOther = Desktop::toneDb(wav, 1, s.leftHz, from, to).value_or(-200);
    std::fprintf(stderr, "  heard: %s\n", qPrintable(h.text()));
    return h;
}

bool KaraokeNight::focusBackOn(WindowId player)
{
    QElapsedTimer clock;
    clock.start();
    const bool back = Desktop::waitUntil([&] { return m_desktop->activeWindow() == player; }, 10000);
    std::fprintf(stderr, "  the player was the active window again after %lld ms\n",
                 static_cast<long long>(clock.elapsed()));
    return back;
}

WindowId KaraokeNight::splashThenPlayer(bool keepPictures)
{
    Desktop &d = *m_desktop;
    const WindowId splash = d.waitForWindow(Splash);
    if (!splash) {
        QTest::qFail("the splash never showed", __FILE__, __LINE__);
        return 0;
    }
    const auto rect = d.geometry(splash);
    QImage shot;
    const bool letters = Desktop::waitUntil(
        [&] {
            shot = d.screenshot();
            return rect && Desktop::count(shot, *rect, Navy, 40) >= 30;
        },
        10000, 0);
    if (!letters || Desktop::share(shot, *rect, Desk, 8) < 0.6) {
        QTest::qFail(qPrintable(QStringLiteral("the splash at %1 should show navy letters over the desktop; "
                                               "%2 navy pixels, %3% desktop")
                                    .arg(rect ? rectText(*rect) : QStringLiteral("?"))
                                    .arg(rect ? Desktop::count(shot, *rect, Navy, 40) : 0)
                                    .arg(rect ? Desktop::share(shot, *rect, Desk, 8) * 100 : 0.0, 0, 'f', 1)),
                     __FILE__, __LINE__);
        return 0;
    }
    if (keepPictures)
        Desktop::keepShot(shot.copy(rect->adjusted(-60, -40, 60, 40)), QStringLiteral("readme-splash"));

    const WindowId player = d.waitForWindow(Player, 30000);
    if (!player) {
        QTest::qFail("the player window never showed", __FILE__, __LINE__);
        return 0;
    }
    const QRect screen(QPoint(0, 0), d.screenSize());
    QImage covered;
    const bool full = Desktop::waitUntil(
        [&] {
            const auto r = d.geometry(player);
            covered = d.screenshot();
            return r && *r == screen && Desktop::count(covered, screen, Desk, 8) == 0;
        },
        10000, 100);
    if (!full) {
        const auto r = d.geometry(player);
        QTest::qFail(qPrintable(QStringLiteral("the player should cover the screen: it is at %1, and %2 desktop "
                                               "pixels show")
                                    .arg(r ? rectText(*r) : QStringLiteral("?"))
                                    .arg(Desktop::count(covered, screen, Desk, 8))),
                     __FILE__, __LINE__);
        return 0;
    }
    if (!d.activate(player)) {
        QTest::qFail("the player window cannot be focused", __FILE__, __LINE__);
        return 0;
    }
    return player;
}

void KaraokeNight::findAndQueue(const QString &log, const QString &typed, const QString &expected,
                                const QStringList &queueAfter, bool firstSearch)
{
    Desktop &d = *m_desktop;
    QVERIFY(d.altKey(m_searchKey));
    QVERIFY2(d.waitForWindow(Search, 10000), "Alt+S did not show the search window");
    QJsonObject search;
    if (!firstSearch) {
        // Coming back after a queue: the list has the focus and the old text
        // is still in the box, so a person tabs back to the box to type.
        const bool kept = Desktop::waitUntil(
            [&] {
                search = lastRecord(log, QStringLiteral("FrmSong"));
                return search.value(QStringLiteral("focus")).toString() == QLatin1String("TListView");
            },
            5000);
        QVERIFY2(kept, qPrintable(QStringLiteral("the list should have the focus again: %1").arg(describe(search))));
        QVERIFY(d.key(QStringLiteral("Tab")));
        QVERIFY(d.key(QStringLiteral("ctrl+a")));
    }
    QVERIFY(d.type(typed));
    QVERIFY(d.key(QStringLiteral("Return")));
    const bool found = Desktop::waitUntil(
        [&] {
            search = lastRecord(log, QStringLiteral("FrmSong"));
            return selectedCaption(search) == expected
                   && search.value(QStringLiteral("focus")).toString() == QLatin1String("TListView");
        },
        5000);
    QVERIFY2(found, qPrintable(QStringLiteral("typing \"%1\" and Enter should select \"%2\" and focus the list: %3")
                                   .arg(typed, expected, describe(search))));
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY2(d.waitForNoWindow(Search, 5000), "Enter on the found song did not hide the search window");
    QJsonObject queue;
    const bool queued = Desktop::waitUntil(
        [&] {
            queue = lastRecord(log, QStringLiteral("FrmListSong"));
            return rowsOf(queue) == queueAfter;
        },
        5000);
    QVERIFY2(queued, qPrintable(QStringLiteral("the queue should read [%1]: %2")
                                    .arg(queueAfter.join(QStringLiteral(" | ")), describe(queue))));
}

// Proves the road of one song as a person walks it: the catalogue that a
// click in Cuelist writes, the player's start, finding and queuing, the
// first song's picture and sound, each balance key on the recorded
// channels, full screen with the overlays above it, playing from the queue,
// the help, and the way out.
void KaraokeNight::aWholeNight()
{
    Desktop &d = *m_desktop;
    QVERIFY(m_library);

    // ---- step 2: Cuelist
    d.step(QStringLiteral("step 2: start Cuelist"));
    const QString cuelistLog = probeLog(QStringLiteral("cuelist"));
    const QString cuelistPath =
        m_library->installProgram(QStringLiteral("Cuelist"), qEnvironmentVariable("CUELIST_BIN_DIR"));
    QVERIFY2(!cuelistPath.isEmpty(), "cannot copy Cuelist into the library");
    QProcess *cuelist = d.start(cuelistPath, {}, m_library->path(), d.probeEnvironment(cuelistLog));
    const WindowId builder = d.waitForWindow(Builder);
    QVERIFY2(builder, "no window titled \"Add Song to Cantora 1.1.0\"");
    const auto client = d.geometry(builder);
    QVERIFY(client.has_value());
    QCOMPARE(client->size(), QSize(435, 321));
    QVERIFY2(Desktop::waitUntil(
                 [&] {
                     return buttonState(lastRecord(cuelistLog, QStringLiteral("Add Song to Cantora 1.1.0")))
                            == QLatin1String("Create Video List (enabled)");
                 },
                 5000),
             "the button does not read \"Create Video List\"");

    d.step(QStringLiteral("step 2: click Create Video List"));
    const QRect button(120, 272, 177, 41);
    QVERIFY(d.click(client->topLeft() + button.center()));
    const WindowId box = d.waitForWindow(Finished, 20000);
    QVERIFY2(box, "no \"Cuelist\" box after the click");
    QJsonObject boxRecord;
    QVERIFY2(Desktop::waitUntil(
                 [&] {
                     boxRecord = lastRecord(cuelistLog, QStringLiteral("Cuelist"));
                     return !boxText(boxRecord).isEmpty();
                 },
                 5000),
             "the probe never saw the box's text");
    QCOMPARE(boxText(boxRecord), QStringLiteral("Add song finished."));
    QCOMPARE(buttonState(lastRecord(cuelistLog, QStringLiteral("Add Song to Cantora 1.1.0"))),
             QStringLiteral("Creating... (disabled)"));
    Desktop::keepShot(d.screenshot().copy(client->adjusted(-40, -60, 40, 40)), QStringLiteral("readme-cuelist"));

    d.step(QStringLiteral("step 2: the catalogue bytes"));
    QFile catalogue(m_library->file(QStringLiteral("Songs.list")));
    QVERIFY2(catalogue.open(QIODevice::ReadOnly), "Cuelist wrote no Songs.list");
    const QByteArray bytes = catalogue.readAll();
    catalogue.close();
    // Every line exactly as written by hand, and each ended by CR LF...
    QVERIFY2(bytes.endsWith("\r\n") && !bytes.startsWith("\xEF\xBB\xBF"), bytes.left(40).toHex(' ').constData());
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    lines.removeLast();
    lines.sort();
    QCOMPARE(lines, expectedLinesSorted());
    // ...in the order the file system lists the folders.
    QCOMPARE(bytes, catalogueInWalkOrder(m_library->path()));

    d.step(QStringLiteral("step 2: dismiss the box and close Cuelist"));
    QVERIFY(d.activate(box));
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY2(d.waitForNoWindow(Finished, 5000), "Enter did not close the box");
    QVERIFY2(Desktop::waitUntil(
                 [&] {
                     return buttonState(lastRecord(cuelistLog, QStringLiteral("Add Song to Cantora 1.1.0")))
                            == QLatin1String("Create Video List (enabled)");
                 },
                 5000),
             "the button did not return to \"Create Video List\"");
    QVERIFY(d.activate(builder));
    QVERIFY(d.altKey(QStringLiteral("F4")));
    QVERIFY2(Desktop::waitForExit(cuelist, 10000), "Cuelist still runs after Alt+F4");
    QCOMPARE(cuelist->exitStatus(), QProcess::NormalExit);
    QCOMPARE(cuelist->exitCode(), 0);

    // ---- step 3: Cantora starts
    d.step(QStringLiteral("step 3: start Cantora; the splash, then the player covers the screen"));
    const QString log = probeLog(QStringLiteral("night"));
    QProcess *cantora = startCantora(log);
    const WindowId player = splashThenPlayer(true);
    if (!player)
        return;

    // ---- step 4: find and queue two songs
    const Song &first = song(QStringLiteral("100% Cyan #1.mp4"));
    const Song &second = song(QStringLiteral("Don't Stop.mp4"));
    d.step(QStringLiteral("step 4: Alt+S, type \"cyan\", Enter, Enter"));
    findAndQueue(log, QStringLiteral("cyan"), first.name(), {first.name()}, true);
    if (QTest::currentTestFailed())
        return;
    d.step(QStringLiteral("step 4: Alt+S, Tab, type \"don't\", Enter, Enter"));
    findAndQueue(log, QStringLiteral("don't"), second.name(), {first.name(), second.name()}, false);
    if (QTest::currentTestFailed())
        return;

    // ---- step 5: play
    d.step(QStringLiteral("step 5: Alt+P plays the first song, picture and sound"));
    QVERIFY(d.altKey(QStringLiteral("p")));
    const QString playing = waitForVideo(first.colour, 15000);
    QVERIFY2(playing.isEmpty(), qPrintable(playing));
    {
        const auto heard = listen(first);
        QVERIFY2(heard, "no usable recording of the sound server");
        QVERIFY2(heard->levels.leftDb > Audible && heard->levels.rightDb > Audible,
                 qPrintable(QStringLiteral("the sound server hears too little: %1").arg(heard->text())));
    }

    // ---- step 6: balance
    d.step(QStringLiteral("step 6: Alt+L leaves the left channel alone"));
    QVERIFY(d.altKey(QStringLiteral("l")));
    {
        const auto heard = listen(first);
        QVERIFY2(heard, "no usable recording");
        QVERIFY2(heard->levels.leftDb > Audible && heard->levels.rightDb <= heard->levels.leftDb - Silenced,
                 qPrintable(QStringLiteral("after Alt+L the right channel must be at least %1 dB below the left: %2")
                                .arg(Silenced)
                                .arg(heard->text())));
        QVERIFY2(heard->leftOwn >= heard->levels.leftDb - OwnTone,
                 qPrintable(QStringLiteral("the left channel should carry its own %1 Hz tone: %2")
                                .arg(first.leftHz)
                                .arg(heard->text())));
    }
    d.step(QStringLiteral("step 6: Alt+R leaves the right channel alone"));
    QVERIFY(d.altKey(QStringLiteral("r")));
    {
        const auto heard = listen(first);
        QVERIFY2(heard, "no usable recording");
        QVERIFY2(heard->levels.rightDb > Audible && heard->levels.leftDb <= heard->levels.rightDb - Silenced,
                 qPrintable(QStringLiteral("after Alt+R the left channel must be at least %1 dB below the right: %2")
                                .arg(Silenced)
                                .arg(heard->text())));
        QVERIFY2(heard->rightOwn >= heard->levels.rightDb - OwnTone,
                 qPrintable(QStringLiteral("the right channel should carry its own %1 Hz tone: %2")
                                .arg(first.rightHz)
                                .arg(heard->text())));
    }
    d.step(QStringLiteral("step 6: Alt+C gives both channels their tones"));
    QVERIFY(d.altKey(QStringLiteral("c")));
    {
        const auto heard = listen(first);
        QVERIFY2(heard, "no usable recording");
        const bool both = heard->levels.leftDb > Audible && heard->levels.rightDb > Audible
                          && heard->leftOwn >= heard->levels.leftDb - OwnTone
                          && heard->rightOwn >= heard->levels.rightDb - OwnTone
                          && heard->leftOther <= heard->leftOwn - OtherTone
                          && heard->rightOther <= heard->rightOwn - OtherTone;
        QVERIFY2(both, qPrintable(QStringLiteral("after Alt+C the left should carry %1 Hz and the right %2 Hz: %3")
                                      .arg(first.leftHz)
                                      .arg(first.rightHz)
                                      .arg(heard->text())));
    }

    // ---- step 7: full screen, overlays above
    d.step(QStringLiteral("step 7: Alt+F goes full screen"));
    QVERIFY(d.altKey(QStringLiteral("f")));
    const QRect screen(QPoint(0, 0), d.screenSize());
    const bool fullScreen = Desktop::waitUntil(
        [&] {
            const auto r = d.geometry(player);
            return r && *r == screen && d.netWmState(player).contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN"));
        },
        5000);
    QVERIFY2(fullScreen, qPrintable(QStringLiteral("not full screen: _NET_WM_STATE = %1")
                                        .arg(d.netWmState(player).join(QLatin1Char(' ')))));
    const QString stillPlaying = waitForVideo(first.colour, 5000);
    QVERIFY2(stillPlaying.isEmpty(), qPrintable(stillPlaying));

    d.step(QStringLiteral("step 7: Alt+S shows the search window over the full-screen video"));
    QVERIFY(d.altKey(QStringLiteral("s")));
    const WindowId search = d.waitForWindow(Search, 10000);
    QVERIFY2(search, "Alt+S did not show the search window in full screen");
    const QRect searchRect(0, 0, 919, 289);
    QImage shot;
    const bool overSearch = Desktop::waitUntil(
        [&] {
            shot = d.screenshot();
            return Desktop::count(shot, searchRect, Blue, 40) >= 300
                   && Desktop::share(shot, searchRect, first.colour, VideoTolerance) >= 0.6;
        },
        10000, 100);
    QVERIFY2(overSearch,
             qPrintable(QStringLiteral("over %1 expected blue song names (%2 pixels) and the video's %3 through "
                                       "the rest (%4%)")
                            .arg(rectText(searchRect))
                            .arg(Desktop::count(shot, searchRect, Blue, 40))
                            .arg(first.colour.name())
                            .arg(Desktop::share(shot, searchRect, first.colour, VideoTolerance) * 100, 0, 'f', 1)));
    Desktop::keepShot(shot, QStringLiteral("readme-search"));
    const QList<WindowId> stack = d.stackingOrder();
    QVERIFY2(stack.indexOf(search) > stack.indexOf(player), "the search window is stacked below the player");
    QVERIFY(d.key(QStringLiteral("Escape")));
    QVERIFY2(d.waitForNoWindow(Search, 5000), "Esc did not close the search window");
    QVERIFY2(d.netWmState(player).contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN")),
             "closing the search window left full screen");

    // ---- step 8: the queue
    d.step(QStringLiteral("step 8: Alt+D shows the queue over the video"));
    const QString beforeQueue = waitForVideo(first.colour, 5000);
    QVERIFY2(beforeQueue.isEmpty(), qPrintable(QStringLiteral("the first song should still play: %1").arg(beforeQueue)));
    QVERIFY(d.altKey(QStringLiteral("d")));
    QVERIFY2(d.waitForWindow(Queue, 10000), "Alt+D did not show the queue window");
    const QRect queueRect(0, 0, 675, 259);
    const bool overQueue = Desktop::waitUntil(
        [&] {
            shot = d.screenshot();
            return Desktop::count(shot, queueRect, Lime, 40) >= 100
                   && Desktop::share(shot, queueRect, first.colour, VideoTolerance) >= 0.6;
        },
        10000, 100);
    QVERIFY2(overQueue,
             qPrintable(QStringLiteral("over %1 expected lime song names (%2 pixels) and the video's %3 through "
                                       "the rest (%4%)")
                            .arg(rectText(queueRect))
                            .arg(Desktop::count(shot, queueRect, Lime, 40))
                            .arg(first.colour.name())
                            .arg(Desktop::share(shot, queueRect, first.colour, VideoTolerance) * 100, 0, 'f', 1)));
    Desktop::keepShot(shot, QStringLiteral("readme-queue"));

    d.step(QStringLiteral("step 8: Down, Enter plays the second song"));
    QVERIFY(d.key(QStringLiteral("Down")));
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY2(d.waitForNoWindow(Queue, 5000), "Enter did not hide the queue window");
    const QString secondPlays = waitForVideo(second.colour, 15000);
    QVERIFY2(secondPlays.isEmpty(), qPrintable(secondPlays));

    // ---- step 9: the help
    d.step(QStringLiteral("step 9: Alt+A shows the help with its white title over the video"));
    QVERIFY(d.altKey(QStringLiteral("a")));
    const WindowId about = d.waitForWindow(About, 10000);
    QVERIFY2(about, "Alt+A did not show the About window");
    const auto aboutRect = d.geometry(about);
    QVERIFY(aboutRect.has_value());
    QCOMPARE(aboutRect->size(), QSize(601, 474));
    const QRect title = QRect(160, 8, 274, 23).translated(aboutRect->topLeft());
    const QRect besideTitle = QRect(0, 0, 150, 30).translated(aboutRect->topLeft());
    const QRect memo = QRect(8, 37, 585, 428).translated(aboutRect->topLeft());
    const bool helpShown = Desktop::waitUntil(
        [&] {
            shot = d.screenshot();
            return Desktop::count(shot, title, White, 30) >= 40
                   && Desktop::share(shot, besideTitle, second.colour, VideoTolerance) >= 0.95
                   && Desktop::share(shot, memo, White, 8) >= 0.6;
        },
        10000, 100);
    QVERIFY2(helpShown,
             qPrintable(QStringLiteral("expected the white title in %1 (%2 white pixels), the video's %3 beside it "
                                       "(%4%) and the white memo box in %5 (%6% white)")
                            .arg(rectText(title))
                            .arg(Desktop::count(shot, title, White, 30))
                            .arg(second.colour.name())
                            .arg(Desktop::share(shot, besideTitle, second.colour, VideoTolerance) * 100, 0, 'f', 1)
                            .arg(rectText(memo))
                            .arg(Desktop::share(shot, memo, White, 8) * 100, 0, 'f', 1)));
    Desktop::keepShot(shot, QStringLiteral("readme-help"));
    QVERIFY(d.key(QStringLiteral("Escape")));
    QVERIFY2(d.waitForNoWindow(About, 5000), "Esc did not hide the About window");

    // ---- step 10: the way out
    d.step(QStringLiteral("step 10: Alt+F4 ends Cantora with exit code 0"));
    QVERIFY2(focusBackOn(player), "the window manager never gave the focus back to the player");
    QVERIFY(d.altKey(QStringLiteral("F4")));
    QElapsedTimer sinceKey;
    sinceKey.start();
    QVERIFY2(Desktop::waitForExit(cantora, 10000), "Cantora still runs 10 s after Alt+F4");
    const qint64 took = sinceKey.elapsed();
    std::fprintf(stderr, "  Cantora ended %lld ms after Alt+F4\n", static_cast<long long>(took));
    QCOMPARE(cantora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(cantora->exitCode(), 0);
    // Ending at once takes a few milliseconds here; on a machine busy with
    // other work the key's way through the window manager alone has taken
    // two seconds, so the time is reported rather than asserted.
    if (took > 1000)
        std::fprintf(stderr, "  NOTE: more than a second from Alt+F4 to the end (a busy machine?)\n");
}

// Proves that the Alt commands follow the physical keys under a Thai layout:
// the splash and the player come up, Alt with the S key finds and queues two
// songs by Thai text typed on that layout, Alt with the P key plays the
// first, and Alt with the D key plays the second (in a Thai-named folder)
// from the queue.
void KaraokeNight::startAndSearchUnderAThaiLayout()
{
    Desktop &d = *m_desktop;
    QVERIFY(m_library);
    if (!QFileInfo::exists(m_library->file(QStringLiteral("Songs.list")))) {
        // The night failed before Cuelist wrote it; this test need not.
        QStringList lines;
        for (const Song &s : songs())
            lines << s.name() + QStringLiteral(";.\\VIDEO\\") + QString(s.path).replace(u'/', u'\\');
        QVERIFY(m_library->writeCatalogue(lines));
    }

    d.step(QStringLiteral("Thai layout: set it"));
    QVERIFY(d.setKeyboardLayout(QStringLiteral("th")));
    QVERIFY(d.run(QStringLiteral("setxkbmap"), {QStringLiteral("-query")}).out.contains("th"));
    m_searchKey = QStringLiteral("Thai_hohip");

    d.step(QStringLiteral("Thai layout, step 3: start Cantora; the splash, then the player covers the screen"));
    const QString log = probeLog(QStringLiteral("thai"));
    QProcess *cantora = startCantora(log);
    const WindowId player = splashThenPlayer(false);
    if (!player)
        return;

    const Song &thai = song(QStringLiteral("ลอยกระทง.mp4"));
    const Song &stars = song(QStringLiteral("ดวงดาว [duang dao].mp4"));
    // Only Thai is typed on this layout: xdotool types other letters by
    // remapping a spare key for each one, and under load some are lost.
    d.step(QStringLiteral("Thai layout, step 4: Alt+S (the key of ห), type \"ลอย\", Enter, Enter"));
    findAndQueue(log, QStringLiteral("ลอย"), thai.name(), {thai.name()}, true);
    if (QTest::currentTestFailed())
        return;
    d.step(QStringLiteral("Thai layout, step 4: Alt+S, Tab, type \"ดวง\", Enter, Enter"));
    findAndQueue(log, QStringLiteral("ดวง"), stars.name(), {thai.name(), stars.name()}, false);
    if (QTest::currentTestFailed())
        return;

    d.step(QStringLiteral("Thai layout: Alt+P (the key of ย) plays the first queued song"));
    QVERIFY(d.altKey(QStringLiteral("Thai_yoyak")));
    const QString playing = waitForVideo(thai.colour, 15000);
    QVERIFY2(playing.isEmpty(), qPrintable(playing));

    d.step(QStringLiteral("Thai layout: Alt+D (the key of ก), Down, Enter plays the song in the Thai folder"));
    QVERIFY(d.altKey(QStringLiteral("Thai_kokai")));
    QVERIFY2(d.waitForWindow(Queue, 10000), "Alt with the D key did not show the queue window");
    QVERIFY(d.key(QStringLiteral("Down")));
    QVERIFY(d.key(QStringLiteral("Return")));
    const QString second = waitForVideo(stars.colour, 15000);
    QVERIFY2(second.isEmpty(), qPrintable(second));

    d.step(QStringLiteral("Thai layout: Alt+F4 ends Cantora with exit code 0"));
    QVERIFY2(focusBackOn(player), "the window manager never gave the focus back to the player");
    QVERIFY(d.altKey(QStringLiteral("F4")));
    QVERIFY2(Desktop::waitForExit(cantora, 10000), "Cantora still runs 10 s after Alt+F4");
    QCOMPARE(cantora->exitCode(), 0);
}

QTEST_MAIN(KaraokeNight)
#include "e2e_night.moc"
