#pragma once

#include "requests/GuestQueue.h"
#include "requests/NightSaver.h"
#include "requests/QueueBoard.h"
#include "requests/RequestServer.h"

#include <QObject>
#include <QTimer>

#include <memory>

class TWindowsMediaPlayer;

// The guests' requests in the player: the request server, who sings each
// song of the queue, and the notes that name who sings now and next. The
// songs go into the queue window's rows and the player's playlist at the
// same position, as Enter in the search window puts them.
class GuestRequests final : public QObject, private Requests::QueueSink
{
    Q_OBJECT

public:
    // The next song is named in the song's last seconds.
    static constexpr double NameNextWithinSeconds = 15.0;
    // Tests name it within a shorter time, so that they need not play a song
    // longer than the night's; it holds from then on. The program never
    // calls it.
    static void setNameNextWithin(double seconds) { s_nameNextWithin = seconds; }

    // How long the note about a restored night stays: past the splash.
    static constexpr int CameBackMs = 10000;
    // How long the program's end waits for the night's last write.
    static constexpr int FinishSavingMs = 1000;

    explicit GuestRequests(TWindowsMediaPlayer &player, QObject *parent = nullptr);

    // Whether the night saved beside the catalogue goes on, or a new one
    // starts (an empty queue and a new key).
    enum class NightStart { Resume, New };
    // Starts the server over the catalogue; false when no port was free.
    // With Resume, a night saved within NightFile::KeptMs comes back first:
    // its songs queued, not playing, with a note saying how many; its key
    // and its phones. From then on the night is saved at every change.
    bool startServer(const QString &catalogue, NightStart start = NightStart::Resume);
    // Waits, at most FinishSavingMs, for the night's last change to be on
    // disk: for the program's end.
    void finishSaving();
    // The night's writer; null before the server starts. For the tests.
    Requests::NightSaver *nightSaver() const { return m_saver.get(); }
    // "http://<LAN address>:<port>/?k=<key>", for the QR code; empty while
    // the server does not listen.
    QString joinAddress() const;
    const Requests::RequestServer &server() const { return m_server; }

    // Where a song queued at the keyboard goes: last, unless guests' songs
    // wait, where the fair turn puts it.
    int keyboardPosition() { return m_queue.keyboardPlace(); }
    // The keyboard's song went in at that position.
    void queuedFromKeyboard(int position, const QString &name) { m_queue.addedAtKeyboard(position, name); }

    // The singer of the queue's row, empty for a song queued at the keyboard.
    QString singer(int row) const { return m_queue.singer(row); }

private:
    int count() const override;
    QString songName(int position) const override;
    void insertSong(int position, const QString &name, const QString &path) override;
    void removeSong(int position) override;
    QString songPath(int position) const override;

    // Hands the night as it stands to the writer.
    void saveNight();
    void songStarting(int entry);
    void watchTheEnd();

    static inline double s_nameNextWithin = NameNextWithinSeconds;

    TWindowsMediaPlayer &m_player;
    // Before the server, which ends first and drops its waits on it.
    std::unique_ptr<Requests::NightSaver> m_saver;
    Requests::QueueBoard m_board;
    Requests::GuestQueue m_queue{*this, m_board};
    Requests::RequestServer m_server{m_queue, m_board};
    QTimer m_endWatch;
    // The song whose last seconds have had their note.
    int m_namedNextFor = -1;
    int m_playing = -1;
};
