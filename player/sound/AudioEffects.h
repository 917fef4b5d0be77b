#pragma once

#include <QString>

class MpvController;

// An audio track of the open file: its place among the file's audio tracks
// (1 = the first), how many there are, and its title or language when the
// file names one. number 0: none is playing.
struct AudioTrackChoice {
    int number = 0;
    int count = 0;
    QString name;
};

// What the player does to the sound: the balance between the speakers,
// the song's key, its tempo, and which of the file's audio tracks plays.
// They live in mpv's audio filter chain, its speed and its track choice,
// which each new file builds afresh from the options: these keep the
// options up to date.
class AudioEffects final
{
public:
    static constexpr int MinKey = -6;
    static constexpr int MaxKey = 6;
    // In percent of the song's own tempo.
    static constexpr int MinTempo = 75;
    static constexpr int MaxTempo = 125;
    static constexpr int TempoStep = 5;

    explicit AudioEffects(MpvController &mpv);

    // The chain mpv starts with: both channels untouched, the song's own key.
    static QString initialFilters();

    // -100 left channel only, 0 both untouched, 100 right channel only.
    void setBalance(int balance);
    int balance() const { return m_balance; }
    // The open file's key, in semitones from its own (MinKey..MaxKey).
    // Nothing while no file is open.
    void setKey(int semitones);
    int key() const { return m_key; }
    // The open file's tempo, in percent of its own (MinTempo..MaxTempo), in
    // its own key. Nothing while no file is open.
    void setTempo(int percent);
    int tempo() const { return m_tempo; }

    // The open file's audio track now; count 0 until its tracks are known.
    AudioTrackChoice audioTrack() const;
    // The open file's next audio track, round to the first again.
    AudioTrackChoice nextAudioTrack();

    // The open file is a MIDI song: its key moves its notes, not its sound,
    // and its guide melody can be turned off.
    bool isMidiSong() const { return m_midi; }
    // Turns the open MIDI song's guide melody off or on again: whether it
    // sounds now.
    bool toggleGuideMelody();
    // Whether the open MIDI song has a guide melody that Cantora found.
    bool hasGuideMelody() const;

    // A file is opening: it starts in its own key and tempo with its own
    // first audio track, at the balance set. Runs before it builds its chain.
    void fileOpening();
    // Its sound has begun: from now on the chain runs and takes changes live.
    void playbackStarted() { m_chainRuns = true; }

    // The audio filter chain as it stands.
    QString filters() const;

private:
    MpvController &m_mpv;
    int m_balance = 0;
    int m_key = 0;
    int m_tempo = 100;
    // Until a file's sound begins, its chain may not be built yet, and a
    // live change would reach no filter.
    bool m_chainRuns = false;
    bool m_midi = false;
};
