#pragma once

#include "SoundAnalysis.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A private PulseAudio server with one null sink, whose monitor can be
// recorded: what the programs play is what the recording holds. Nothing of
// the machine's own sound set-up is touched. Ended in its destructor.
class SoundServer final
{
public:
    // folder holds its runtime files, its home and its logs; environment is
    // the one its tools run in.
    SoundServer(const QString &folder, const QProcessEnvironment &environment);
    ~SoundServer();
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    bool isReady() const { return m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    // Points a client at this server.
    void addClientEnvironment(QProcessEnvironment &environment) const;

    // Records the sink's monitor to a 16-bit stereo WAV file at 44.1 kHz.
    bool startRecording(const QString &wavPath);
    // Ends the recording, with its sizes written.
    bool stopRecording();
    bool isRecording() const { return m_recorder != nullptr; }
    QString recordingPath() const { return m_recordingPath; }
    // What the recording holds so far, while it goes on.
    std::optional<StereoSound> recorded() const;
    // Waits until the recorder has written sound; false on timeout.
    bool waitForSound(int timeoutMs) const;

    // Says what is wrong with the sound over [from, to) seconds, or nothing.
    using Judge = std::function<QString(const StereoSound &sound, double from, double to)>;
    // Listens until the recording's last second, all of it recorded at
    // least notBeforeMs after the call, is as judge wants, or timeoutMs have
    // passed. A change made just before the call reaches the recording
    // after the audio buffers, so earlier seconds may still sound as before.
    // Returns nothing, or the last judgement.
    QString listen(const Judge &judge, int timeoutMs, int notBeforeMs = 0) const;

    // Its logs, for a failure report.
    QStringList logs() const;

private:
    QProcessEnvironment toolEnvironment() const;

    QString m_folder;
    QProcessEnvironment m_environment;
    QString m_socket;
    QString m_failure;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_recorder;
    QString m_recordingPath;
};
