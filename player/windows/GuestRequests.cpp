#include "player/windows/GuestRequests.h"

#include "platform/Application.h"
#include "platform/TListView.h"
#include "player/windows/Forms.h"
#include "player/windows/MediaAddress.h"
#include "player/control/TWindowsMediaPlayer.h"
#include "player/windows/UFormMain.h"
#include "player/windows/UFrmListSong.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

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

bool GuestRequests::startServer(const QString &catalogue, NightStart start)
{
    using namespace Requests;
    const QString nightFile = QFileInfo(catalogue).dir().filePath(QString::fromLatin1(NightFile::FileName));
    int cameBack = 0;
    // A file that does not come back is left as it is, until the new
    // night's first save replaces it.
    const std::optional<Night> night = start == NightStart::Resume
                                           ? NightFile::read(nightFile, QDateTime::currentMSecsSinceEpoch())
                                           : std::nullopt;
    if (night) {
        const std::vector<NightSong> songs = NightFile::comingBack(*night);
        std::vector<std::pair<quint64, QByteArray>> phones;
        for (const NightSong &song : songs) {
            if (song.phone != 0)
                phones.emplace_back(song.phone, song.secret);
        }
        m_queue.restore(songs, night->lastRequest);
        m_server.resumeNight(night->key, std::move(phones));
        cameBack = int(songs.size());
    }
    m_saver = std::make_unique<NightSaver>(nightFile);
    m_server.setNightSaver(m_saver.get());
    const bool listening = m_server.start(catalogue);
    // The way in on the screen; none while no server listens.
    m_player.joinCard().setAddress(m_server.joinAddress());
    // Saved at once too, so that the key holds from the first QR code on.
    m_queue.setOnChange([this] { saveNight(); });
    saveNight();
    if (cameBack > 0) {
        m_player.showNote(cameBack == 1 ? QStringLiteral("1 song came back from the last session")
                                        : QStringLiteral("%1 songs came back from the last session").arg(cameBack),
                          CameBackMs);
    }
    return listening;
}

void GuestRequests::finishSaving()
{
    if (m_saver)
        m_saver->flush(FinishSavingMs);
}

void GuestRequests::saveNight()
{
    // A copy of the rows' shared strings: the writing and the disk are the
    // saver's thread's.
    Requests::Night night = m_queue.saved();
    night.savedMs = QDateTime::currentMSecsSinceEpoch();
    night.key = m_server.key();
    m_saver->save(std::move(night));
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

QString GuestRequests::songPath(int position) const
{
    const TListItems &rows = FrmListSong->ListView1->items();
    return position < rows.count() && rows.subItemCount(position) > 0 ? rows.subItem(position, 0) : QString();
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
