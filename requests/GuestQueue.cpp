/*
 * Keeps a row of singer, request and phone for each song in the player's queue, at the same
 * position as in the sink. Insertions and removals must therefore reach both sides at one
 * position, and catchUp adds rows for songs that were appended elsewhere. m_lastStarted marks the
 * turn: what waits lies after it, and an insertion at or before it moves it along. Each change
 * ends in publish, which gives the board a new snapshot and then calls the listener.
 */
#include "requests/GuestQueue.h"

#include "requests/FairTurn.h"

#include <QStringList>

#include <algorithm>

namespace Requests {

GuestQueue::GuestQueue(QueueSink &sink, QueueBoard &board)
    : m_sink(sink)
    , m_board(board)
{
    publish();
}

// A row before the turn no longer waits, even if it was skipped. With five rows, the turn at 2 and
// row 3 already played, only 4 is left.
std::vector<int> GuestQueue::waiting() const
{
    std::vector<int> positions;
    for (int i = m_lastStarted + 1; i < int(m_rows.size()); ++i) {
        if (!m_rows[size_t(i)].started)
            positions.push_back(i);
    }
    return positions;
}

void GuestQueue::catchUp()
{
    while (int(m_rows.size()) < m_sink.count())
        m_rows.push_back(Row{m_sink.songName(int(m_rows.size())), QString(), 0, 0, false, {}});
}

// FairTurn counts among the waiting songs, not the rows. If rows 2, 3 and 4 wait, place 1 means
// row 3, and place 3 means the end, row 5. Catching up first makes that end the sink's end as
// well.
int GuestQueue::placeFor(const QString &singer)
{
    catchUp();
    const std::vector<int> positions = waiting();
    QStringList singers;
    for (const int i : positions)
        singers << m_rows[size_t(i)].singer;
    const int place = FairTurn::place(singers, singer);
    if (place < 0)
        return -1;
    return place < int(positions.size()) ? positions[size_t(place)] : int(m_rows.size());
}

void GuestQueue::insert(int position, Row row, const QString &path)
{
    // The sink goes first: record calls the listener, and a listener that saves the night asks the
    // sink for paths by position.
    m_sink.insertSong(position, row.name, path);
    record(position, std::move(row));
}

void GuestQueue::addedAtKeyboard(int position, const QString &name)
{
    record(position, Row{name, QString(), 0, 0, false, {}});
}

void GuestQueue::record(int position, Row row)
{
    m_rows.insert(m_rows.begin() + position, std::move(row));
    // With the turn at 3, a song put in at 2 or at 3 pushes the started one to 4, and the turn has
    // to follow it.
    if (m_lastStarted >= position)
        ++m_lastStarted;
    publish();
}

void GuestQueue::queueFromKeyboard(const QString &name, const QString &path)
{
    insert(placeFor(QString()), Row{name, QString(), 0, 0, false, {}}, path);
}

DeskAnswer GuestQueue::request(const QString &name, const QString &path, const QString &singer, quint64 phone,
                               const QByteArray &secret)
{
    const std::vector<int> positions = waiting();
    const auto fromPhones = std::count_if(positions.begin(), positions.end(),
                                          [&](int i) { return m_rows[size_t(i)].request != 0; });
    if (fromPhones >= MostGuestsWaiting)
        return DeskAnswer{409, 0, QStringLiteral("The queue is full for now. Ask again once a few songs have been sung.")};
    const int position = placeFor(singer);
    if (position < 0) {
        return DeskAnswer{409, 0,
                          QStringLiteral("%1 already has %2 songs waiting.").arg(singer, QString::number(FairTurn::MostWaiting))};
    }
    // A number is taken only once both refusals are past. Counting starts at 1, which leaves 0 to
    // mean a keyboard song.
    const qint64 request = ++m_lastRequest;
    insert(position, Row{name, singer, request, phone, false, secret}, path);
    return DeskAnswer{201, request, QString()};
}

DeskAnswer GuestQueue::remove(qint64 request, quint64 phone)
{
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const Row &row = m_rows[size_t(i)];
        // Without the first test, a request of 0 would match the keyboard's rows.
        if (request <= 0 || row.request != request)
            continue;
        if (row.phone != phone)
            return DeskAnswer{403, 0, QStringLiteral("That is not your song.")};
        // A row that was passed over counts as started too. What gets past this lies after the
        // turn, so erasing it leaves m_lastStarted right.
        if (row.started || i <= m_lastStarted)
            return DeskAnswer{409, 0, QStringLiteral("That song has started.")};
        m_sink.removeSong(i);
        m_rows.erase(m_rows.begin() + i);
        publish();
        return DeskAnswer{204, 0, QString()};
    }
    return DeskAnswer{404, 0, QStringLiteral("No such request.")};
}

void GuestQueue::started(int position)
{
    if (position < 0 || position >= int(m_rows.size()))
        return;
    m_rows[size_t(position)].started = true;
    // The turn may also move back: after a jump from 4 to 1, unplayed rows from 2 on wait again,
    // while the started flag keeps the played ones out.
    m_lastStarted = position;
    m_playing = true;
    publish();
}

void GuestQueue::stopped()
{
    // The turn stays where it was, so the same songs wait as before; only "now" becomes empty.
    m_playing = false;
    publish();
}

QString GuestQueue::singer(int position) const
{
    return position >= 0 && position < int(m_rows.size()) ? m_rows[size_t(position)].singer : QString();
}

bool GuestQueue::fromPhone(int position) const
{
    return position >= 0 && position < int(m_rows.size()) && m_rows[size_t(position)].request != 0;
}

int GuestQueue::nextPosition() const
{
    const std::vector<int> positions = waiting();
    return positions.empty() ? -1 : positions.front();
}

void GuestQueue::publish()
{
    QueueSnapshot snapshot;
    const auto song = [](const Row &row) { return QueuedSong{row.name, row.singer, row.request, row.phone}; };
    if (m_playing && m_lastStarted >= 0)
        snapshot.now = song(m_rows[size_t(m_lastStarted)]);
    for (const int i : waiting())
        snapshot.next.push_back(song(m_rows[size_t(i)]));
    m_board.publish(std::move(snapshot));
    // The listener comes last, when the board already shows the change.
    if (m_changed)
        m_changed();
}

Night GuestQueue::saved() const
{
    Night night;
    night.lastRequest = m_lastRequest;
    night.lastStarted = m_lastStarted;
    night.playing = m_playing && m_lastStarted >= 0;
    night.songs.reserve(m_rows.size());
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const Row &row = m_rows[size_t(i)];
        night.songs.push_back(
            NightSong{row.name, m_sink.songPath(i), row.singer, row.request, row.phone, row.secret, row.started});
    }
    // Only a phone with a song to come back needs its secret again.
    for (int i = 0; i < int(night.songs.size()); ++i) {
        // comesBack looks at the whole night, so secrets are cleared only after every song is in
        // it.
        if (!NightFile::comesBack(night, i))
            night.songs[size_t(i)].secret.clear();
    }
    return night;
}

// Songs go in at the end one by one, past the fair turn and its limits, so the saved order stands.
void GuestQueue::restore(const std::vector<NightSong> &songs, qint64 lastRequest)
{
    for (const NightSong &song : songs)
        insert(int(m_rows.size()), Row{song.name, song.singer, song.request, song.phone, false, song.secret}, song.path);
    // The counter never goes back: after a saved 17 the next request is 18. Publishing again lets
    // the listener see the raised counter, which the insertions above did not yet have.
    m_lastRequest = std::max(m_lastRequest, lastRequest);
    publish();
}

} // namespace Requests
