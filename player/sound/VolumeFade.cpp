#include "player/sound/VolumeFade.h"

#include "platform/Application.h"
#include "player/mpv/MpvController.h"

#include <algorithm>
#include <cmath>
#include <utility>

VolumeFade::VolumeFade(MpvController &mpv, int volume, std::chrono::milliseconds step)
    : m_mpv(mpv)
    , m_volume(volume)
{
    m_timer.setInterval(step);
    m_timer.setTimerType(Qt::PreciseTimer);
    connectHandler(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    apply();
}

void VolumeFade::setVolume(int volume)
{
    m_volume = volume;
    apply();
}

void VolumeFade::fadeTo(double gain, std::chrono::milliseconds duration, std::function<void()> done)
{
    m_target = gain;
    m_pace = 1.0 / double(std::max<qint64>(duration.count(), 1));
    m_done = std::move(done);
    m_sinceTick.start();
    if (!m_timer.isActive())
        m_timer.start();
    tick();
}

void VolumeFade::tick()
{
    // Paced by the clock, not the count of ticks: a late tick on a busy
    // machine makes a bigger step, not a longer fade.
    const double step = m_pace * double(m_sinceTick.restart());
    m_gain = m_gain < m_target ? std::min(m_gain + step, m_target) : std::max(m_gain - step, m_target);
    apply();
    if (m_gain != m_target)
        return;
    m_timer.stop();
    if (auto done = std::exchange(m_done, {}))
        done();
}

void VolumeFade::apply()
{
    // At full gain exactly the host's number, with nothing rounded into it.
    if (m_gain >= 1)
        m_mpv.set(Mpv::Volume, double(m_volume));
    else
        m_mpv.set(Mpv::Volume, double(m_volume) * m_gain);
}
