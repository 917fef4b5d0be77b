#include "player/StartWatch.h"

#include "player/MpvController.h"

StartWatch::StartWatch(MpvController &mpv)
    : m_mpv(mpv)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(Bound);
    connect(&m_timer, &QTimer::timeout, this, &StartWatch::passOver);
    connect(&mpv, &MpvController::playbackRestarted, &m_timer, &QTimer::stop);
    connect(&mpv, &MpvController::idle, &m_timer, &QTimer::stop);
}

void StartWatch::opening()
{
    m_timer.start();
}

void StartWatch::passOver()
{
    // "force" ends playback after the last song too, as a failed file does.
    // Should mpv have moved on meanwhile, there is nothing left to do.
    m_mpv.tryCommand({QStringLiteral("playlist-next"), QStringLiteral("force")});
}
