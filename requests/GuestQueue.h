#pragma once

#include "requests/NightFile.h"
#include "requests/QueueBoard.h"

#include <QString>

#include <functional>
#include <vector>

namespace Requests {

// The queue as the player holds it: a row in the queue window and an entry
// in the player's playlist, at the same position.
class QueueSink
{
public:
    virtual ~QueueSink() = default;
    virtual int count() const = 0;
    virtual QString songName(int position) const = 0;
    // Puts the song at position (0 to count()).
    virtual void insertSong(int position, const QString &name, const QString &path) = 0;
    virtual void removeSong(int position) = 0;
    // The song's path as it went in, for saving the night; empty when the
    // sink does not keep it.
    virtual QString songPath(int position) const
    {
        Q_UNUSED(position);
        return QString();
    }
};

// What the GUI thread answers the server.
struct DeskAnswer {
    // 201, 204, 403, 404 or 409.
    int status = 0;
    qint64 request = 0;
    QString error;
};

// Who sings each song of the queue, beside the player's rows: the songs
// from the guests' phones go in by the fair turn, and the queue's state is
// published for the server. Lives on the GUI thread; every call is
// O(queue length) and does no I/O.
class GuestQueue final
{
public:
    // The guests' songs that may wait at once: a long night's worth. The
    // keyboard has no limit.
    static constexpr int MostGuestsWaiting = 100;

    GuestQueue(QueueSink &sink, QueueBoard &board);

    // A song queued at the keyboard, where the fair turn puts it (last, on
    // a night without requests).
    void queueFromKeyboard(const QString &name, const QString &path);
    // The same in two steps, for a caller that puts the song in itself:
    // where it goes, then that it went in there.
    int keyboardPlace() { return placeFor(QString()); }
    void addedAtKeyboard(int position, const QString &name);
    // A guest's song; 201 with its request, or 409 with the reason. The
    // phone's secret is kept while the song waits, for saving the night.
    DeskAnswer request(const QString &name, const QString &path, const QString &singer, quint64 phone,
                       const QByteArray &secret = QByteArray());
    // 204 once removed; 403 for another phone's, 404 for no such waiting
    // request, 409 for one that has started.
    DeskAnswer remove(qint64 request, quint64 phone);

    // The song at that position has started.
    void started(int position);
    // Nothing plays.
    void stopped();

    // The singer of the song at that position, empty when none was given.
    QString singer(int position) const;
    bool fromPhone(int position) const;
    // Whether a guest's song has ever been queued.
    bool hadRequests() const { return m_lastRequest > 0; }
    // The position of the song that plays after the one that started last,
    // or -1.
    int nextPosition() const;
    // The songs waiting, in the order they will play.
    std::vector<int> waiting() const;

    // The night's queue for saving: every row, the turn and the request
    // counter (not the key, nor the time).
    Night saved() const;
    // Puts a saved night's songs (NightFile::comingBack) into an empty
    // queue, in that order, none started, and goes on counting requests
    // after lastRequest.
    void restore(const std::vector<NightSong> &songs, qint64 lastRequest);
    // Called after every change of the queue or its turn.
    void setOnChange(std::function<void()> changed) { m_changed = std::move(changed); }

private:
    struct Row {
        QString name;
        QString singer;
        qint64 request = 0;
        quint64 phone = 0;
        bool started = false;
        QByteArray secret;
    };

    // Where the fair turn puts a song of that singer; -1 when refused.
    int placeFor(const QString &singer);
    // Rows that reached the queue some other way, last: songs from the
    // keyboard, as far as the fair turn is concerned.
    void catchUp();
    void insert(int position, Row row, const QString &path);
    void record(int position, Row row);
    void publish();

    QueueSink &m_sink;
    QueueBoard &m_board;
    std::vector<Row> m_rows;
    int m_lastStarted = -1;
    bool m_playing = false;
    qint64 m_lastRequest = 0;
    std::function<void()> m_changed;
};

} // namespace Requests
