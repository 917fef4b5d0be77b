// What a person sees and types, read off the real screen and the window
// system at the moment they look: the letters in the search box while it
// has the focus, over the idle player and over a playing video; the found
// song's bar over a video; Cuelist's button under Enter; and each
// program's own icon on every window.

#include "CatalogueLines.h"
#include "Desktop.h"
#include "Library.h"
#include "Person.h"
#include "ProbeLog.h"
#include "Screen.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

const QColor Desk(0xB0, 0xC4, 0xDE);
const QColor Silver(0xC0, 0xC0, 0xC0); // the search box's letters
constexpr int VideoTolerance = 18;

const QString Search = QStringLiteral("^FrmSong$");
const QString Splash = QStringLiteral("^FrmSplash$");
const QString Builder = QStringLiteral("^Add Song to Cantora 1\\.1\\.0$");
const QString Finished = QStringLiteral("^Cuelist$");

// The search box and the list below it, where the window sits at the
// screen's top left corner.
const QRect SearchBox(2, 2, 772, 36);
const QRect SongRows(2, 44, 850, 241);

// Letters of the search box: silver, a little off after smoothing.
int letterPixels(const QImage &shot)
{
    return Screen::count(shot, SearchBox, Silver, 24);
}

} // namespace

class WhatAPersonSees final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void lettersShowWhileTyped();
    void cuelistButtonAnswersEnter_data();
    void cuelistButtonAnswersEnter();
    void everyWindowCarriesItsProgramsIcon();
    void aSongWithoutPicturesShowsBlack();

private:
    // Writes the demo catalogue, starts Cantora and waits for its player.
    WindowId startPlayer(const ProbeLog &log);
    QString focusOf(const ProbeLog &log) const;
    // Types text into the search box, which holds the focus and nothing
    // else, after a second's pause; fails unless its letters are on the
    // screen at once and still after another second.
    void typeAndSee(const ProbeLog &log, const QString &text, const QString &over);
    WindowId startCuelist(const ProbeLog &log);
    // The sizes of a window's _NET_WM_ICON, and a digest of its pixels.
    QList<QSize> iconSizes(WindowId id, QByteArray *digest) const;

    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Person> m_person;
    QString m_cuelist;
};

void WhatAPersonSees::initTestCase()
{
    QVERIFY2(!Library::binDir().isEmpty(), "CANTORA_BIN_DIR is not set; run through ctest");
    m_desktop = std::make_unique<Desktop>(Desktop::Options{.audio = true});
    QVERIFY2(m_desktop->isReady(), qPrintable(m_desktop->failure()));
    QVERIFY(m_desktop->setKeyboardLayout(QStringLiteral("us")));
    QVERIFY(m_desktop->setBackground(Desk));
    m_library = std::make_unique<Library>();
    QVERIFY(m_library->isValid());
    QString error;
    QVERIFY2(m_library->addDemoSongs(&error), qPrintable(error));
    const QString cantora = m_library->installProgram(QStringLiteral("Cantora"));
    m_cuelist = m_library->installProgram(QStringLiteral("Cuelist"), qEnvironmentVariable("CUELIST_BIN_DIR"));
    QVERIFY(!cantora.isEmpty() && !m_cuelist.isEmpty());
    m_person = std::make_unique<Person>(*m_desktop, m_library->path(), cantora);
}

void WhatAPersonSees::cleanup()
{
    if (QTest::currentTestFailed())
        m_desktop->saveFailure(QString::fromLatin1(QTest::currentTestFunction()));
    m_desktop->stopAll();
}

void WhatAPersonSees::cleanupTestCase()
{
    m_person.reset();
    m_desktop.reset();
    m_library.reset();
}

WindowId WhatAPersonSees::startPlayer(const ProbeLog &log)
{
    if (!m_library->writeCatalogue(Library::demoCatalogue()))
        return 0;
    m_person->startCantora(log.environment());
    WindowId player = 0;
    const QString wrong = m_person->waitForPlayer(&player);
    if (!wrong.isEmpty())
        qWarning("%s", qPrintable(wrong));
    return wrong.isEmpty() ? player : 0;
}

QString WhatAPersonSees::focusOf(const ProbeLog &log) const
{
    return log.last(QStringLiteral("FrmSong")).value(QStringLiteral("focus")).toString();
}

void WhatAPersonSees::typeAndSee(const ProbeLog &log, const QString &text, const QString &over)
{
    Desktop &d = *m_desktop;
    // A person's pause before typing: the box must keep showing what it
    // shows while nothing happens.
    QTest::qWait(1000);
    const int before = letterPixels(d.screenshot());
    // Even a short word's letters are a hundred pixels or more; the cursor
    // alone is a line of about thirty.
    const int needed = before + 80;
    QVERIFY(d.type(text));
    // A glance: the letters must be there within the moment it takes to
    // look up from the keyboard.
    QImage typed;
    waitUntil([&] { return letterPixels(typed = d.screenshot()) >= needed; }, 700, 0);
    // A second on, with nothing typed, the letters must still be there.
    QTest::qWait(1000);
    const QImage paused = d.screenshot();
    Screen::keepShot(typed, QStringLiteral("typed-over-") + over);
    QCOMPARE(focusOf(log), QStringLiteral("TEdit"));
    QVERIFY2(letterPixels(typed) >= needed,
             qPrintable(QStringLiteral("\"%1\" typed over %2 should show at once: %3 letter pixels in the box, %4 "
                                       "before typing")
                            .arg(text, over)
                            .arg(letterPixels(typed))
                            .arg(before)));
    QVERIFY2(letterPixels(paused) >= needed,
             qPrintable(QStringLiteral("\"%1\" typed over %2 should still show a second later: %3 letter pixels, "
                                       "%4 before typing")
                            .arg(text, over)
                            .arg(letterPixels(paused))
                            .arg(before)));
}

// The letters typed into the search box show while it has the focus, at
// once and a second later, over the idle player and over a playing video;
// and the found song's bar lets no video through its letters.
void WhatAPersonSees::lettersShowWhileTyped()
{
    Desktop &d = *m_desktop;
    const ProbeLog log(QDir(d.scratchDir()).filePath(QStringLiteral("typing.probe.jsonl")));
    d.step(QStringLiteral("start Cantora"));
    const WindowId player = startPlayer(log);
    QVERIFY2(player, "the player never covered the screen");

    d.step(QStringLiteral("Alt+S, a pause, then type \"moon\" over the idle player"));
    QVERIFY(m_person->altLetter('s'));
    QVERIFY(d.waitForWindow(Search, 10000));
    QVERIFY(waitUntil([&] { return focusOf(log) == QLatin1String("TEdit"); }, 5000));
    typeAndSee(log, QStringLiteral("moon"), QStringLiteral("the idle player"));
    if (QTest::currentTestFailed())
        return;

    d.step(QStringLiteral("find and queue it, and play it"));
    const DemoSong &moon = Library::demoSong(QStringLiteral("Yellow Moon.avi"));
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY(waitUntil([&] { return focusOf(log) == QLatin1String("TListView"); }, 5000));
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY(d.waitForNoWindow(Search, 5000));
    const QString unplayed = m_person->playTheQueue(player);
    QVERIFY2(unplayed.isEmpty(), qPrintable(unplayed));
    const QRect picture(0, 300, d.screenSize().width(), 200);
    QVERIFY2(waitUntil([&] { return Screen::share(d.screenshot(), picture, moon.colour, VideoTolerance) > 0.95; },
                       15000),
             "the song's colour never filled the screen");

    d.step(QStringLiteral("Alt+S, Tab, empty the box, a pause, then type \"red\" over the video"));
    QVERIFY(m_person->altLetter('s'));
    QVERIFY(d.waitForWindow(Search, 10000));
    QVERIFY(waitUntil([&] { return focusOf(log) == QLatin1String("TListView"); }, 5000));
    QVERIFY(d.key(QStringLiteral("Tab")));
    QVERIFY(d.key(QStringLiteral("ctrl+a BackSpace")));
    QVERIFY(waitUntil([&] { return focusOf(log) == QLatin1String("TEdit"); }, 5000));
    typeAndSee(log, QStringLiteral("red"), QStringLiteral("a playing video"));
    if (QTest::currentTestFailed())
        return;

    d.step(QStringLiteral("Enter finds the song: its bar shows no video through it"));
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY(waitUntil([&] { return focusOf(log) == QLatin1String("TListView"); }, 5000));
    // The bar: the rows at the list's right end, where no letters are, that
    // are not the video. Painted, it lets no video through its letters.
    const int x = SongRows.right() - 20;
    QImage found;
    QRect bar;
    int seeThrough = -1;
    auto barShows = [&] {
        found = d.screenshot();
        int top = -1;
        int bottom = -1;
        for (int y = SongRows.top(); y <= SongRows.bottom(); ++y) {
            if (Screen::isNear(found.pixel(x, y), moon.colour, VideoTolerance))
                continue;
            if (top < 0)
                top = y;
            else if (y != bottom + 1)
                break;
            bottom = y;
        }
        if (top < 0 || bottom - top < 15)
            return false;
        bar = QRect(SongRows.left(), top, SongRows.width(), bottom - top + 1);
        seeThrough = Screen::count(found, bar, moon.colour, VideoTolerance);
        return seeThrough == 0;
    };
    const bool shown = waitUntil(barShows, 5000, 100);
    Screen::keepShot(found, QStringLiteral("found-over-a-playing-video"));
    QVERIFY2(seeThrough >= 0, qPrintable(QStringLiteral("no selection bar in the list at x=%1").arg(x)));
    QVERIFY2(shown, qPrintable(QStringLiteral("%1 video pixels show through the selection bar at %2")
                                   .arg(seeThrough)
                                   .arg(Screen::rectText(bar))));
}

void WhatAPersonSees::cuelistButtonAnswersEnter_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("Enter") << "Return";
    QTest::newRow("keypad Enter") << "KP_Enter";
}

WindowId WhatAPersonSees::startCuelist(const ProbeLog &log)
{
    m_desktop->start(m_cuelist, {}, m_library->path(), log.environment());
    return m_desktop->waitForWindow(Builder);
}

// Enter on the button, which has the focus when the window opens, runs the
// rebuild as a click does.
void WhatAPersonSees::cuelistButtonAnswersEnter()
{
    QFETCH(QString, key);
    Desktop &d = *m_desktop;
    const ProbeLog log(QDir(d.scratchDir()).filePath(QStringLiteral("enter.probe.jsonl")));
    QFile::remove(m_library->file(QStringLiteral("Songs.list")));
    d.step(QStringLiteral("start Cuelist"));
    const WindowId builder = startCuelist(log);
    QVERIFY2(builder, "Cuelist's window never showed");
    QVERIFY(d.activate(builder));
    QVERIFY(waitUntil(
        [&] {
            return log.last(QStringLiteral("Add Song to Cantora 1.1.0")).value(QStringLiteral("focus")).toString()
                   == QLatin1String("QPushButton");
        },
        5000));

    d.step(QStringLiteral("press ") + key);
    QVERIFY(d.key(key));
    QVERIFY2(d.waitForWindow(Finished, 20000), qPrintable(key + QStringLiteral(" did not run the rebuild")));
    QFile catalogue(m_library->file(QStringLiteral("Songs.list")));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    QCOMPARE(catalogue.readAll().count("\r\n"), qsizetype(Library::demoSongs().size()));
}

QList<QSize> WhatAPersonSees::iconSizes(WindowId id, QByteArray *digest) const
{
    // xprop prints the icon as numbers: width, height, then the pixels, and
    // again for each further size.
    const Desktop::Result r = m_desktop->run(QStringLiteral("xprop"),
                                             {QStringLiteral("-id"), QString::number(id), QStringLiteral("-notype"),
                                              QStringLiteral("32c"), QStringLiteral("_NET_WM_ICON")});
    QList<QSize> sizes;
    const qsizetype equals = r.out.indexOf('=');
    if (!r.ok() || equals < 0)
        return sizes;
    QList<quint32> values;
    for (const QByteArray &part : r.out.mid(equals + 1).split(','))
        values << part.trimmed().toUInt();
    for (qsizetype at = 0; at + 2 <= values.size();) {
        const QSize size(int(values[at]), int(values[at + 1]));
        const qsizetype pixels = qsizetype(size.width()) * size.height();
        if (size.isEmpty() || at + 2 + pixels > values.size())
            break;
        sizes << size;
        at += 2 + pixels;
    }
    if (digest) {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(r.out.mid(equals + 1));
        *digest = hash.result();
    }
    return sizes;
}

// The splash, the player and the search window carry Cantora's icon, and
// Cuelist's window its own, each in several sizes for the task bar and the
// window manager to pick from.
void WhatAPersonSees::everyWindowCarriesItsProgramsIcon()
{
    Desktop &d = *m_desktop;
    const ProbeLog log(QDir(d.scratchDir()).filePath(QStringLiteral("icons.probe.jsonl")));
    d.step(QStringLiteral("Cantora's splash"));
    QVERIFY(m_library->writeCatalogue(Library::demoCatalogue()));
    m_person->startCantora(log.environment());
    const WindowId splash = d.waitForWindow(Splash);
    QVERIFY(splash);
    QByteArray cantoraIcon;
    QVERIFY2(iconSizes(splash, &cantoraIcon).size() > 1, "the splash carries no icon of several sizes");

    d.step(QStringLiteral("Cantora's player and search window"));
    WindowId player = 0;
    const QString wrong = m_person->waitForPlayer(&player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(m_person->altLetter('s'));
    const WindowId search = d.waitForWindow(Search, 10000);
    QVERIFY(search);
    for (const WindowId window : {player, search}) {
        QByteArray icon;
        QVERIFY2(iconSizes(window, &icon).size() > 1, qPrintable(d.windowName(window) + QStringLiteral(" has no icon")));
        QCOMPARE(icon, cantoraIcon);
    }
    d.stopAll();

    d.step(QStringLiteral("Cuelist's window"));
    const WindowId builder = startCuelist(log);
    QVERIFY(builder);
    QByteArray cuelistIcon;
    QVERIFY2(iconSizes(builder, &cuelistIcon).size() > 1, "Cuelist's window carries no icon of several sizes");
    QVERIFY2(cuelistIcon != cantoraIcon, "Cuelist shows Cantora's icon");
}

// A song of sound alone, played from the queue after a video, leaves the
// screen black rather than showing the video's last picture.
void WhatAPersonSees::aSongWithoutPicturesShowsBlack()
{
    Desktop &d = *m_desktop;
    d.step(QStringLiteral("make a song of sound alone"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("sine=f=660:d=30"), m_library->file(QStringLiteral("VIDEO/voice.mp3"))});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    QStringList catalogue = Library::demoCatalogue();
    catalogue << CatalogueLines::line(QStringLiteral("voice.mp3"));
    QVERIFY(m_library->writeCatalogue(catalogue));

    d.step(QStringLiteral("start Cantora, queue a video and the sound, play the video"));
    const ProbeLog log(QDir(d.scratchDir()).filePath(QStringLiteral("black.probe.jsonl")));
    m_person->startCantora(log.environment());
    WindowId player = 0;
    QString wrong = m_person->waitForPlayer(&player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    const DemoSong &red = Library::demoSong(QStringLiteral("Red Sunset.mp4"));
    wrong = m_person->findAndQueue(log, QStringLiteral("red sunset"), red.name());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = m_person->findAndQueue(log, QStringLiteral("voice"), QStringLiteral("voice.mp3"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = m_person->playTheQueue(player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    const QRect picture(0, 300, d.screenSize().width(), 200);
    QVERIFY2(waitUntil([&] { return Screen::share(d.screenshot(), picture, red.colour, VideoTolerance) > 0.95; }, 15000),
             "the video's colour never filled the screen");

    d.step(QStringLiteral("Alt+D, Down, Enter: the sound alone"));
    wrong = m_person->playFromQueue(log, 1);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QImage shot;
    const bool black = waitUntil(
        [&] { return Screen::share(shot = d.screenshot(), picture, Qt::black, 8) > 0.95; }, 10000);
    QVERIFY2(black, qPrintable(QStringLiteral("the screen should turn black; %1% still shows the video's colour")
                                   .arg(Screen::share(shot, picture, red.colour, VideoTolerance) * 100, 0, 'f', 1)));
}

QTEST_MAIN(WhatAPersonSees)
#include "e2e_sight.moc"
