#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_hashtable_t fluid_settings_t;

// One FluidSynth synthesiser with the SoundFont loaded, for one song at a time.
class Synthesizer final
{
public:
    static constexpr int SampleRate = 44100;

    // Null synth() when the file does not load as a SoundFont.
    explicit Synthesizer(const QString &soundFont);
    ~Synthesizer();
    Synthesizer(const Synthesizer &) = delete;
    Synthesizer &operator=(const Synthesizer &) = delete;

    fluid_synth_t *synth() const { return m_synth; }

private:
    fluid_settings_t *m_settings = nullptr;
    fluid_synth_t *m_synth = nullptr;
};

// The General MIDI SoundFont that every MIDI song plays with: the host's
// own (.sf2 or .sf3 in SOUNDFONT/ beside VIDEO/, the first by name), else
// the one that comes with the program. It is loaded once: synthesisers go
// back to the pool when their song ends, and the next song takes one.
class SoundFont final
{
public:
    struct Return {
        void operator()(Synthesizer *synthesizer) const;
    };
    using Lease = std::unique_ptr<Synthesizer, Return>;

    static SoundFont &shared();

    // The files to try, in order, for a program in that folder.
    static QStringList candidates(const QString &programFolder);
    // A synthesiser, reset; null when no SoundFont loads.
    Lease take();
    // The file that loaded, once one has.
    QString file() const;

private:
    SoundFont() = default;
    void giveBack(Synthesizer *synthesizer);

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Synthesizer>> m_idle;
    QString m_file;
};
