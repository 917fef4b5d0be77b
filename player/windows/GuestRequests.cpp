#include "player/windows/GuestRequests.h"

#include "platform/Application.h"
#include "platform/TListView.h"
#include "player/windows/Forms.h"
#include "player/windows/MediaAddress.h"
#include "player/control/TWindowsMediaPlayer.h"
#include "player/windows/UFormMain.h"
#include "player/windows/UFrmListSong.h"

namespace {

// How long the notes stay: long enough to read across a room.
constexpr int NowSingingMs = 5000;
constexpr int NextMs = 5000;

} // namespace

GuestRequests::GuestRequests(TWindowsMediaPlayer &player, QObject *parent)
    : QObject(parent)
    , m_player(player)
{
    connectHandler(&m_player, &TWindowsMediaPlayer::songStarting, this, &GuestRequests::songStarting);
    connectHandler(&m_player, &TWindowsMediaPlayer::songsEnded, this, [this] {
        m_playing = -1;
        m_queue.stopped();
    });
    m_endWatch.setInterval(1000);
    connectHandler(&m_endWatch, &QTimer::timeout, this, &GuestRequests::watchTheEnd);
    // The time left is read with a waiting read, so not while a song opens:
    // mpv's core may then be waiting for this thread to draw.
    connect(&m_player, &TWindowsMediaPlayer::songPlays, this, [this] {
        if (m_playing >= 0 && m_queue.hadRequests())
            m_endWatch.start();
    });
}

bool GuestRequests::startServer(const QString &catalogue)
{
    const bool listening = m_server.start(catalogue);
    // The way in on the screen; none while no server listens.
    m_player.joinCard().setAddress(m_server.joinAddress());
    return listening;
}

QString GuestRequests::joinAddress() const
{
    return m_server.joinAddress();
}

int GuestRequests::count() const
{
    return FrmListSong->ListView1->items().count();
}

QString GuestRequests::songName(int position) const
{
    return FrmListSong->ListView1->items().caption(position);
}

void GuestRequests::insertSong(int position, const QString &name, const QString &path)
{
    // As Enter in the search window: the entry first, then the row.
    const IWMPMedia media = m_player.mediaCollection.add(path.isEmpty() ? QString() : MediaAddress(path));
    m_player.currentPlaylist.insertItem(position, media);
    TListItems &rows = FrmListSong->ListView1->items();
    const int row = rows.insert(position);
    rows.setCaption(row, name);
    if (!path.isEmpty())
        rows.addSubItem(row, path);
}

void GuestRequests::removeSong(int position)
{
    m_player.currentPlaylist.removeItem(position);
    FrmListSong->ListView1->items().remove(position);
}

void GuestRequests::songStarting(int entry)
{
    m_queue.started(entry);
    m_playing = entry;
    m_namedNextFor = -1;
    if (m_queue.fromPhone(entry))
        m_player.showNote(QStringLiteral("Now singing: ") + m_queue.singer(entry), NowSingingMs);
    // Watched again once it plays; a night without guests' songs shows no
    // more notes than it did.
    m_endWatch.stop();
}

void GuestRequests::watchTheEnd()
{
    const int next = m_queue.nextPosition();
    if (m_playing < 0 || next < 0 || m_namedNextFor == m_playing)
        return;
    const double left = m_player.timeRemaining();
    if (left < 0 || left > s_nameNextWithin)
        return;
    m_namedNextFor = m_playing;
    QString note = QStringLiteral("Next: ") + FrmListSong->ListView1->items().caption(next);
    if (!m_queue.singer(next).isEmpty())
        note += QStringLiteral(" \u2014 ") + m_queue.singer(next);
    m_player.showNote(note, NextMs);
}
