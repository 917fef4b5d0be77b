#include "player/control/StartWatch.h"

#include "player/mpv/MpvController.h"

StartWatch::StartWatch(MpvController &mpv)
    : m_mpv(mpv)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &StartWatch::passOver);
    connect(&mpv, &MpvController::playbackRestarted, &m_timer, &QTimer::stop);
    connect(&mpv, &MpvController::idle, &m_timer, &QTimer::stop);
}

void StartWatch::opening()
{
    m_timer.start(s_bound);
}

void StartWatch::passOver()
{
    // "force" ends playback after the last song too, as a failed file does.
    // Should mpv have moved on meanwhile, there is nothing left to do.
    m_mpv.tryCommand({QStringLiteral("playlist-next"), QStringLiteral("force")});
}
