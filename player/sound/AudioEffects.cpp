#include "player/sound/AudioEffects.h"

#include "player/midi/MidiAddress.h"
#include "player/midi/MidiStream.h"
#include "player/mpv/MpvController.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace {

QString balanceText(int balance)
{
    // stereotools takes -1..1; QString::number ignores the locale.
    return QString::number(balance / 100.0);
}

// A semitone is a twelfth of an octave.
QString pitchScaleText(int semitones)
{
    return QString::number(std::exp2(semitones / 12.0), 'g', 10);
}

QString audioFilterChain(int balance, int key)
{
    QString chain = QStringLiteral("@bal:lavfi=[stereotools=balance_out=") + balanceText(balance) + u']';
    // The key filter costs processor time on every sample, so it is there
    // only while needed. The finer engine costs more than the faster one but
    // keeps held notes clean; the faster one smears them. mpv's filter keeps
    // the formants by default, which lays the song's spectrum in its own key
    // over the moved one: a lone tone came out 14 dB quieter six semitones
    // up. Shifted formants move the whole sound and keep its level.
    if (key != 0)
        chain += QStringLiteral(",@key:rubberband=engine=finer:formant=shifted:pitch-scale=") + pitchScaleText(key);
    return chain;
}

QList<MpvTrack> audioTracks(const MpvController &mpv)
{
    QList<MpvTrack> tracks = mpv.tracks();
    tracks.removeIf([](const MpvTrack &track) { return track.type != QLatin1String("audio"); });
    return tracks;
}

AudioTrackChoice choice(const QList<MpvTrack> &audio, qsizetype index)
{
    if (index < 0)
        return {0, int(audio.size()), QString()};
    const MpvTrack &track = audio[index];
    // mpv titles a track from a file of its own with that file's address.
    const QString title = track.external ? QString() : track.title;
    return {int(index + 1), int(audio.size()), title.isEmpty() ? track.lang : title};
}

// A MIDI song's sound is made from the song's notes as mpv reads it: a
// seek to where it plays makes it again from there, as it is now set.
void renewMidiSound(MpvController &mpv)
{
    mpv.commandUnchecked({QStringLiteral("seek"), QStringLiteral("0"), QStringLiteral("relative+exact")});
}

qsizetype selectedIndex(const QList<MpvTrack> &audio)
{
    for (qsizetype i = 0; i < audio.size(); ++i) {
        if (audio[i].selected)
            return i;
    }
    return -1;
}

} // namespace

AudioEffects::AudioEffects(MpvController &mpv)
    : m_mpv(mpv)
{
}

QString AudioEffects::initialFilters()
{
    return audioFilterChain(0, 0);
}

void AudioEffects::setBalance(int balance)
{
    m_balance = std::clamp(balance, -100, 100);
    // While a file opens, its chain is built from the option, which nothing
    // is heard through yet; while nothing plays, the next file picks the
    // value up as it opens.
    if (!m_chainRuns) {
        m_mpv.set(Mpv::AudioFilters, audioFilterChain(m_balance, m_key));
        return;
    }
    m_mpv.commandUnchecked(
        {QStringLiteral("af-command"), QStringLiteral("bal"), QStringLiteral("balance_out"), balanceText(m_balance)});
}

void AudioEffects::setKey(int semitones)
{
    semitones = std::clamp(semitones, MinKey, MaxKey);
    if (semitones == m_key || m_mpv.get(Mpv::IdleActive, true))
        return;
    if (m_midi) {
        // The notes move, exactly, with no filter on the sound.
        MidiStream::controls().transpose = semitones;
        renewMidiSound(m_mpv);
        m_key = semitones;
        return;
    }
    // A running key filter takes the new pitch without a break in the sound;
    // before the chain runs (a file just opened), or to add or remove the
    // filter, the chain is built again.
    const bool live = m_key != 0 && semitones != 0 &&
                      m_mpv.tryCommand({QStringLiteral("af-command"), QStringLiteral("key"),
                                        QStringLiteral("set-pitch"), pitchScaleText(semitones)});
    if (!live)
        m_mpv.set(Mpv::AudioFilters, audioFilterChain(m_balance, semitones));
    m_key = semitones;
}

void AudioEffects::setTempo(int percent)
{
    percent = std::clamp(percent, MinTempo, MaxTempo);
    if (percent == m_tempo || m_mpv.get(Mpv::IdleActive, true))
        return;
    // mpv keeps the pitch as the speed changes (audio-pitch-correction, on
    // by default) and hands the speed to the first filter of ours that
    // takes one: the key filter, which then stretches the time and moves the
    // pitch in one pass. Without it mpv puts its own scaletempo2 in the
    // chain. It hands the speed over again whenever the chain is built, so a
    // key changed later keeps the tempo and the tempo the key. The pictures
    // follow the sound's clock, CD+G graphics too.
    m_mpv.set(Mpv::Speed, percent / 100.0);
    m_tempo = percent;
}

AudioTrackChoice AudioEffects::audioTrack() const
{
    const QList<MpvTrack> audio = audioTracks(m_mpv);
    return choice(audio, selectedIndex(audio));
}

AudioTrackChoice AudioEffects::nextAudioTrack()
{
    const QList<MpvTrack> audio = audioTracks(m_mpv);
    if (audio.isEmpty())
        return {};
    const qsizetype current = selectedIndex(audio);
    const qsizetype next = (current + 1) % audio.size();
    if (next != current) {
        // The new track builds its chain from the option, which live
        // changes (balance, key) left behind: bring it up to date first.
        m_mpv.set(Mpv::AudioFilters, audioFilterChain(m_balance, m_key));
        m_mpv.set(Mpv::AudioTrack, QString::number(audio[next].id));
    }
    return choice(audio, next);
}

bool AudioEffects::hasGuideMelody() const
{
    return m_midi && MidiStream::controls().hasMelody;
}

bool AudioEffects::toggleGuideMelody()
{
    MidiStream::Controls &controls = MidiStream::controls();
    controls.melodyOn = !controls.melodyOn;
    if (m_midi)
        renewMidiSound(m_mpv);
    return controls.melodyOn;
}

void AudioEffects::fileOpening()
{
    // A live af-command changes only the running filter; the next file builds
    // its chain from the option, so renew the option before that happens.
    // The key, the tempo and the audio track belong to the song that set them.
    m_key = 0;
    m_chainRuns = false;
    m_mpv.set(Mpv::AudioFilters, audioFilterChain(m_balance, m_key));
    m_tempo = 100;
    m_mpv.set(Mpv::Speed, 1.0);
    m_mpv.set(Mpv::AudioTrack, QStringLiteral("auto"));
    m_midi = MidiAddress::isMidi(m_mpv.get(Mpv::Path, QString()));
    MidiStream::controls().transpose = 0;
    MidiStream::controls().melodyOn = true;
}

QString AudioEffects::filters() const
{
    return m_mpv.get(Mpv::AudioFilters);
}
