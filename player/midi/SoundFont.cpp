/*
 * Lends out FluidSynth synthesisers from a pool, so that a SoundFont need not be loaded again for
 * each song. take() resets and hands out an idle one, or else builds one from the first candidate
 * file that loads and remembers that file. When a lease ends, its deleter brings the synthesiser
 * back through giveBack(). One mutex guards the idle list and the remembered file, and is not held
 * while a SoundFont loads.
 */
#include "player/midi/SoundFont.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <fluidsynth.h>

namespace {

// Debian's General MIDI SoundFont: a small .sf2 that needs no decoder.
const QString ShippedName = QStringLiteral("TimGM6mb.sf2");
const QString SystemFolder = QStringLiteral("/usr/share/sounds/sf2");
// Synthesisers kept for the next songs; more only while songs overlap.
constexpr std::size_t MostIdle = 2;

void quietLog()
{
    // FluidSynth's warnings about a song's odd presets would go to the
    // terminal of a program that has none.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

} // namespace

Synthesizer::Synthesizer(const QString &soundFont)
{
    quietLog();
    m_settings = new_fluid_settings();
    if (!m_settings)
        return;
    fluid_settings_setnum(m_settings, "synth.sample-rate", SampleRate);
    // About as loud as a mastered song at the same volume.
    fluid_settings_setnum(m_settings, "synth.gain", 0.6);
    m_synth = new_fluid_synth(m_settings);
    // A file that fails to load leaves synth() null, which tells take() to go on to the next one.
    if (m_synth && fluid_synth_sfload(m_synth, QFile::encodeName(soundFont).constData(), 1) == FLUID_FAILED) {
        delete_fluid_synth(m_synth);
        m_synth = nullptr;
    }
}

Synthesizer::~Synthesizer()
{
    // The synthesiser goes first, as it still uses the settings it was made with.
    if (m_synth)
        delete_fluid_synth(m_synth);
    if (m_settings)
        delete_fluid_settings(m_settings);
}

void SoundFont::Return::operator()(Synthesizer *synthesizer) const
{
    SoundFont::shared().giveBack(synthesizer);
}

SoundFont &SoundFont::shared()
{
    static SoundFont soundFont;
    return soundFont;
}

QStringList SoundFont::candidates(const QString &programFolder)
{
    QStringList files;
    const QDir own(programFolder + QStringLiteral("/SOUNDFONT"));
    const QStringList names = own.entryList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        const QString suffix = QFileInfo(name).suffix();
        if (suffix.compare(u"sf2", Qt::CaseInsensitive) == 0 || suffix.compare(u"sf3", Qt::CaseInsensitive) == 0)
            files.append(own.filePath(name));
    }
    files.append(programFolder + u'/' + ShippedName);
    files.append(SystemFolder + u'/' + ShippedName);
    return files;
}

SoundFont::Lease SoundFont::take()
{
    std::unique_lock lock(m_mutex);
    if (!m_idle.empty()) {
        // Taken out of the pool under the lock, so that no other caller gets the same one; the
        // reset can then run unlocked.
        Synthesizer *synthesizer = m_idle.back().release();
        m_idle.pop_back();
        lock.unlock();
        fluid_synth_system_reset(synthesizer->synth());
        return Lease(synthesizer);
    }
    // Once a file has loaded, it is the only one tried. The list is a local copy, so the loop
    // needs no lock.
    QStringList files = m_file.isEmpty() ? candidates(QCoreApplication::applicationDirPath()) : QStringList{m_file};
    lock.unlock();
    for (const QString &file : files) {
        if (!QFileInfo(file).isFile())
            continue;
        auto synthesizer = std::make_unique<Synthesizer>(file);
        if (!synthesizer->synth())
            continue;
        lock.lock();
        m_file = file;
        lock.unlock();
        return Lease(synthesizer.release());
    }
    // A null lease does not run its deleter, so nothing goes back to the pool.
    return Lease(nullptr);
}

QString SoundFont::file() const
{
    std::lock_guard lock(m_mutex);
    return m_file;
}

void SoundFont::giveBack(Synthesizer *synthesizer)
{
    std::lock_guard lock(m_mutex);
    // With two idle already, a third that comes back is deleted.
    if (m_idle.size() < MostIdle)
        m_idle.emplace_back(synthesizer);
    else
        delete synthesizer;
}
