#include "player/sound/BreakMusic.h"

#include "player/sound/BreakTracks.h"
#include "player/mpv/MpvController.h"
#include "player/sound/VolumeFade.h"

BreakMusic::BreakMusic() = default;

// The fade goes before the client it sets.
BreakMusic::~BreakMusic()
{
    m_fade.reset();
}

void BreakMusic::load(const QString &folder, const QStringList &extraOptions)
{
    const QStringList tracks = BreakTracks(folder);
    if (tracks.isEmpty())
        return;
    const QStringList options = {
        // Sound only: no window, and no picture decoded at all.
        QStringLiteral("vo=null"),
        QStringLiteral("vid=no"),
        QStringLiteral("audio-display=no"),
        // Round and round; mpv itself stops once a whole round failed to
        // open, so a folder of bad files ends in silence, not a busy loop.
        QStringLiteral("loop-playlist=inf"),
        MpvController::option(Mpv::Pause, true),
        MpvController::option(Mpv::Volume, 0.0),
    };
    m_mpv = std::make_unique<MpvController>(options + extraOptions);
    connect(m_mpv.get(), &MpvController::loadHook, this, [this] { ++m_filesOpened; });
    // Sped up, the fade keeps its number of steps.
    m_speedUp = s_speedUp;
    m_fade = std::make_unique<VolumeFade>(*m_mpv, InitialVolume, VolumeFade::Step / m_speedUp);
    bool first = true;
    for (const QString &track : tracks) {
        m_mpv->command({QStringLiteral("loadfile"), track,
                        first ? QStringLiteral("append-play") : QStringLiteral("append")});
        first = false;
    }
    follow();
}

void BreakMusic::songStarting()
{
    m_betweenSongs = false;
    follow();
}

void BreakMusic::songsStopped()
{
    m_betweenSongs = true;
    follow();
}

bool BreakMusic::toggle()
{
    m_on = !m_on;
    follow();
    return m_on;
}

bool BreakMusic::wanted() const
{
    return m_mpv && m_on && m_betweenSongs;
}

bool BreakMusic::isHeard() const
{
    // A folder of files that all failed to open leaves the client idle:
    // then the keys stay with the songs.
    return m_mpv && m_on && m_betweenSongs && !m_mpv->get(Mpv::IdleActive, true);
}

void BreakMusic::follow()
{
    if (!m_mpv)
        return;
    if (wanted()) {
        m_mpv->set(Mpv::Pause, false);
        m_fade->fadeTo(1, FadeIn / m_speedUp);
        return;
    }
    m_fade->fadeTo(0, FadeOut / m_speedUp, [this] { m_mpv->set(Mpv::Pause, true); });
}

void BreakMusic::setVolume(int volume)
{
    if (m_fade)
        m_fade->setVolume(volume);
}

int BreakMusic::volume() const
{
    return m_fade ? m_fade->volume() : InitialVolume;
}

void BreakMusic::setMute(bool on)
{
    if (m_mpv)
        m_mpv->set(Mpv::Mute, on);
}

bool BreakMusic::mute() const
{
    return m_mpv && m_mpv->get(Mpv::Mute, false);
}

double BreakMusic::playerVolume() const
{
    return m_mpv ? m_mpv->get(Mpv::Volume) : 0.0;
}
