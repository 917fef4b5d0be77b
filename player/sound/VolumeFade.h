#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class MpvController;

// A player's volume as the host set it, times a gain that ramps between 0
// and 1 in small steps, so that a fade never clicks. The host's volume is
// kept as the whole number F8/F9 left and never read back from the player:
// however many fades come and go, full gain gives exactly that volume.
class VolumeFade final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds Step{25};

    // Starts silent, at gain 0, ramping in steps of step.
    VolumeFade(MpvController &mpv, int volume, std::chrono::milliseconds step = Step);

    void setVolume(int volume);
    int volume() const { return m_volume; }
    double gain() const { return m_gain; }

    // Ramps the gain to 0 or 1 at the pace of a whole ramp in duration; a
    // fade already part of the way takes only the rest of it. done runs
    // once the gain is there, unless another fade comes first.
    void fadeTo(double gain, std::chrono::milliseconds duration, std::function<void()> done = {});

private:
    void tick();
    void apply();

    MpvController &m_mpv;
    int m_volume;
    double m_gain = 0;
    double m_target = 0;
    // Gain per millisecond, positive either way.
    double m_pace = 0;
    std::function<void()> m_done;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
};
