#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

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
