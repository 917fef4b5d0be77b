// A MIDI karaoke song's sound on a real display with the real sound
// server, as a host meets it: the break music makes way for it and comes
// back after it; the key keys move its notes by exact semitones; Alt+T
// takes its guide melody away and brings it back; Alt+L leaves the left
// channel alone.
#include "CatalogueLines.h"
#include "MidiSongs.h"
#include "RealDisplayTest.h"
#include "SoundAnalysis.h"
#include "TestMedia.h"
#include "Verify.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

const QString SongFile = QStringLiteral("Sound Check.kar");
constexpr double SongSeconds = 60;
// A3 panned hard left, E4 hard right, held all through; the guide melody,
// C5 in the middle, on every half second with a syllable.
constexpr double LeftHz = 220.0;
constexpr double RightHz = 329.63;
constexpr double MelodyHz = 523.25;
constexpr double BreakHz = 1000.0;
constexpr double Audible = -60.0; // dBFS
constexpr double Stands = 25.0;   // dB that a tone heard stands above one gone
constexpr int HearWithinMs = 10000;

double moved(double hz, int semitones)
{
    return hz * std::exp2(semitones / 12.0);
}

QByteArray soundCheck()
{
    MidiSongs::Song song;
    song.programs = {{0, 79}, {1, 79}, {2, 79}};
    song.controllers = {{1, 10, 0}, {2, 10, 127}, {0, 10, 64}};
    song.texts.append({0, 1, "@KMIDI KARAOKE FILE", 2});
    song.texts.append({0, 1, "@TSound Check", 2});
    for (double at = 0; at < SongSeconds; at += 2) {
        song.notes.append({at, 1.95, 1, 57, 100});
        song.notes.append({at, 1.95, 2, 64, 100});
    }
    for (double at = 0.5; at < SongSeconds - 1; at += 0.5) {
        song.notes.append({at, 0.4, 0, 72, 100});
        song.texts.append({at, 1, int(at * 2) % 8 == 1 ? QByteArray("/la") : QByteArray("la"), 2});
    }
    return MidiSongs::midiFile(song);
}

// What one channel carries: its level at a pitch, in dBFS.
double at(const StereoSound &sound, int channel, double hz, double from, double to)
{
    return sound.toneDb(channel, hz, from, to);
}

} // namespace

class MidiSoundNight final : public RealDisplayTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aMidiSongThroughTheNight();

private:
    bool addMedia(QString *error);
    // Listens until judge finds nothing wrong with the recording's last
    // second: nothing, or its last judgement.
    QString listen(const SoundServer::Judge &judge, int notBeforeMs = 0)
    {
        return desktop().sound()->listen(judge, HearWithinMs, notBeforeMs);
    }
};

void MidiSoundNight::initTestCase()
{
    QVERIFY_NOTHING_WRONG(startDesktop({.audio = true, .recordSteps = true}));
    QVERIFY_NOTHING_WRONG(makeLibrary([this](Library &) {
        QString error;
        return addMedia(&error) ? QString() : error;
    }));
    QVERIFY_NOTHING_WRONG(installCantora());
}

bool MidiSoundNight::addMedia(QString *error)
{
    QFile song(library().file(QStringLiteral("VIDEO/")) + SongFile);
    if (!song.open(QIODevice::WriteOnly) || song.write(soundCheck()) < 0) {
        *error = QStringLiteral("cannot write %1").arg(song.fileName());
        return false;
    }
    song.close();
    if (!library().writeCatalogue({CatalogueLines::line(SongFile)}))
        return false;
    QDir().mkpath(library().file(QStringLiteral("BREAK")));
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=120").arg(BreakHz),
                      QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                      library().file(QStringLiteral("BREAK/tone.mp3"))},
                     error);
}

// Proves a MIDI song's sound through a night: Alt+P starts it and the break
// music goes; at key 0, +2 and -3 its notes sound exactly there (within
// 0.5 %); Alt+T takes the guide melody away and brings it back while the
// rest plays on; Alt+L leaves the left channel's notes alone; Ctrl+S brings
// the break music back.
void MidiSoundNight::aMidiSongThroughTheNight()
{
    Desktop &d = desktop();
    QVERIFY(hasLibrary());

    d.step(QStringLiteral("start Cantora: the break music plays"));
    const ProbeLog log = probeLog(QStringLiteral("midi-sound"));
    WindowId player = 0;
    QVERIFY_NOTHING_WRONG(person().startPlayer(&player, log.environment()));
    QVERIFY_NOTHING_WRONG(listen([](const StereoSound &s, double from, double to) {
        return at(s, 0, BreakHz, from, to) > Audible ? QString() : QStringLiteral("no break music");
    }));

    d.step(QStringLiteral("queue the MIDI song and play it: its notes, and the break music gone"));
    QVERIFY_NOTHING_WRONG(person().findAndQueue(log, QStringLiteral("sound check"), SongFile));
    QVERIFY_NOTHING_WRONG(person().playTheQueue(player));
    auto inKey = [](int key) {
        return [key](const StereoSound &s, double from, double to) {
            const double left = s.pitchHz(0, moved(LeftHz, key), from, to);
            const double right = s.pitchHz(1, moved(RightHz, key), from, to);
            const QString heard = QStringLiteral("key %1: %2 Hz left, %3 Hz right, break %4 dB")
                                      .arg(key)
                                      .arg(left, 0, 'f', 2)
                                      .arg(right, 0, 'f', 2)
                                      .arg(at(s, 0, BreakHz, from, to), 0, 'f', 1);
            std::fprintf(stderr, "  heard %s\n", qPrintable(heard));
            const bool exact = std::abs(left / moved(LeftHz, key) - 1) < 0.005 &&
                               std::abs(right / moved(RightHz, key) - 1) < 0.005;
            const bool loud = at(s, 0, moved(LeftHz, key), from, to) > Audible &&
                              at(s, 1, moved(RightHz, key), from, to) > Audible;
            const bool breakGone = at(s, 0, BreakHz, from, to) < at(s, 0, moved(LeftHz, key), from, to) - Stands;
            return exact && loud && breakGone ? QString() : heard;
        };
    };
    QVERIFY_NOTHING_WRONG(listen(inKey(0)));

    d.step(QStringLiteral("Alt+Up twice: two semitones up"));
    QVERIFY(d.altKey(QStringLiteral("Up")) && d.altKey(QStringLiteral("Up")));
    QVERIFY_NOTHING_WRONG(listen(inKey(2)));

    d.step(QStringLiteral("Alt+K, then Alt+Down three times: three semitones down"));
    QVERIFY(d.altKey(QStringLiteral("k")));
    QVERIFY(d.altKey(QStringLiteral("Down")) && d.altKey(QStringLiteral("Down")) && d.altKey(QStringLiteral("Down")));
    QVERIFY_NOTHING_WRONG(listen(inKey(-3)));
    QVERIFY(d.altKey(QStringLiteral("k")));
    QVERIFY_NOTHING_WRONG(listen(inKey(0)));

    auto melody = [](bool wanted) {
        return [wanted](const StereoSound &s, double from, double to) {
            const double tone = std::max(at(s, 0, MelodyHz, from, to), at(s, 1, MelodyHz, from, to));
            const double rest = at(s, 0, LeftHz, from, to);
            std::fprintf(stderr, "  heard melody %.1f dB, left notes %.1f dB\n", tone, rest);
            const bool there = tone > Audible && tone > rest - Stands;
            const bool gone = tone < rest - Stands && rest > Audible;
            return (wanted ? there : gone) ? QString()
                                           : QStringLiteral("melody %1 dB beside %2 dB").arg(tone).arg(rest);
        };
    };
    QVERIFY_NOTHING_WRONG(listen(melody(true)));
    d.step(QStringLiteral("Alt+T: the guide melody goes, the rest plays on"));
    QVERIFY(d.altKey(QStringLiteral("t")));
    QVERIFY_NOTHING_WRONG(listen(melody(false)));
    d.step(QStringLiteral("Alt+T again: the guide melody is back"));
    QVERIFY(d.altKey(QStringLiteral("t")));
    QVERIFY_NOTHING_WRONG(listen(melody(true)));

    d.step(QStringLiteral("Alt+L: the left channel's notes alone"));
    QVERIFY(d.altKey(QStringLiteral("l")));
    QVERIFY_NOTHING_WRONG(listen([](const StereoSound &s, double from, double to) {
        const double left = at(s, 0, LeftHz, from, to);
        const double right = std::max(at(s, 0, RightHz, from, to), at(s, 1, RightHz, from, to));
        std::fprintf(stderr, "  heard left notes %.1f dB, right notes %.1f dB\n", left, right);
        return left > Audible && right < left - Stands ? QString()
                                                         : QStringLiteral("left %1 dB, right %2 dB").arg(left).arg(right);
    }));
    QVERIFY(d.altKey(QStringLiteral("c")));

    d.step(QStringLiteral("Ctrl+S: the song stops and the break music is back"));
    QVERIFY(d.key(QStringLiteral("ctrl+s")));
    QVERIFY_NOTHING_WRONG(listen([](const StereoSound &s, double from, double to) {
        const double music = at(s, 0, BreakHz, from, to);
        const double song = at(s, 0, LeftHz, from, to);
        return music > Audible && song < music - Stands ? QString()
                                                         : QStringLiteral("break %1 dB, song %2 dB").arg(music).arg(song);
    }));
}

QTEST_MAIN(MidiSoundNight)
#include "e2e_midi_sound.moc"
