#include "player/TWindowsMediaPlayer.h"

#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/Keys.h"
#include "player/MpvController.h"

#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QStringDecoder>
#include <QUrl>

#include <mpv/render_gl.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QString balanceText(int balance)
{
    // stereotools takes -1..1; QString::number ignores the locale.
    return QString::number(balance / 100.0);
}

// A semitone is a twelfth of an octave.
QString pitchScaleText(int semitones)
{
    return QString::number(std::exp2(semitones / 12.0), 'g', 10);
}

QString audioFilterChain(int balance, int key)
{
    QString chain = QStringLiteral("@bal:lavfi=[stereotools=balance_out=") + balanceText(balance) + u']';
    // The key filter costs processor time on every sample, so it is there
    // only while needed. The finer engine costs more than the faster one but
    // keeps held notes clean; the faster one smears them.
    if (key != 0)
        chain += QStringLiteral(",@key:rubberband=engine=finer:pitch-scale=") + pitchScaleText(key);
    return chain;
}

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

// ---- Karaoke pairs: CD+G graphics and their sound

const QString GraphicsSuffix = QStringLiteral("cdg");
// The sound of a pair, in the order looked for.
const QStringList SoundSuffixes = {QStringLiteral("mp3"), QStringLiteral("ogg"), QStringLiteral("m4a"),
                                   QStringLiteral("flac"), QStringLiteral("wav")};
const QString ArchiveSuffix = QStringLiteral("zip");

bool isSoundSuffix(const QString &suffix)
{
    return SoundSuffixes.contains(suffix, Qt::CaseInsensitive);
}

// The name up to its last ".", and what follows it.
std::pair<QString, QString> splitSuffix(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype slash = name.lastIndexOf(u'/');
    if (dot <= slash + 1)
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

// The file beside path with the same name and one of these suffixes, in
// lower or upper case as a library's files come, or empty.
QString sibling(const QString &path, const QStringList &suffixes)
{
    const QString stem = splitSuffix(path).first;
    for (const QString &suffix : suffixes) {
        for (const QString &spelling : {suffix, suffix.toUpper()}) {
            const QString candidate = stem + u'.' + spelling;
            if (QFileInfo(candidate).isFile())
                return candidate;
        }
    }
    return {};
}

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// mpv's address of a file inside an archive: the archive's path with "%"
// escapes (mpv undoes them, and a bare "|" would end it), then "|/" and
// the entry's name as the archive holds it.
QString archiveUrl(const QString &archive, const QString &entry)
{
    return QStringLiteral("archive://") + QString::fromLatin1(QUrl::toPercentEncoding(archive, "/")) +
           QStringLiteral("|/") + entry;
}

quint16 le16(const QByteArray &bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

quint32 le32(const QByteArray &bytes, qsizetype at)
{
    return quint32(le16(bytes, at)) | quint32(le16(bytes, at + 2)) << 16;
}

// The names of the files in a zip archive, from its central directory, or
// none when it cannot be read as one. A name that is not UTF-8 is left out:
// mpv could not be told it so that it finds the entry.
QStringList zipEntries(const QString &path)
{
    constexpr qsizetype EndRecordSize = 22;
    constexpr qsizetype MaxComment = 0xFFFF;
    constexpr qsizetype EntryHeaderSize = 46;
    // A pair's directory is a few hundred bytes; this bounds a hostile one.
    constexpr qint64 MaxDirectorySize = 4 << 20;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    const qint64 tailStart = std::max<qint64>(0, size - EndRecordSize - MaxComment);
    if (!file.seek(tailStart))
        return {};
    const QByteArray tail = file.read(size - tailStart);
    qsizetype end = tail.size() - EndRecordSize;
    while (end >= 0 && !(le32(tail, end) == 0x06054b50 && end + EndRecordSize + le16(tail, end + 20) == tail.size()))
        --end;
    if (end < 0)
        return {};
    const qint64 directorySize = le32(tail, end + 12);
    const qint64 directoryStart = le32(tail, end + 16);
    // Split archives and zip64 ones (over 4 GiB) are not a song's.
    if (le16(tail, end + 4) != 0 || le16(tail, end + 6) != 0 || directorySize > MaxDirectorySize ||
        directoryStart + directorySize > tailStart + end)
        return {};
    if (!file.seek(directoryStart))
        return {};
    const QByteArray directory = file.read(directorySize);
    if (directory.size() != directorySize)
        return {};

    QStringList names;
    for (qsizetype at = 0; at + EntryHeaderSize <= directory.size();) {
        if (le32(directory, at) != 0x02014b50)
            break;
        const qsizetype nameSize = le16(directory, at + 28);
        const qsizetype next = at + EntryHeaderSize + nameSize + le16(directory, at + 30) + le16(directory, at + 32);
        if (next > directory.size())
            break;
        const QByteArray raw = directory.mid(at + EntryHeaderSize, nameSize);
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString name = utf8.decode(raw);
        if (!utf8.hasError() && !name.isEmpty() && !name.endsWith(u'/'))
            names.append(name);
        at = next;
    }
    return names;
}

// The graphics and sound entries of the pair that a zip archive holds:
// the same name with both suffixes, or else its only graphics and its
// only sound. Empty when it holds no pair.
std::pair<QString, QString> zipPair(const QStringList &entries)
{
    QStringList graphics, sounds;
    for (const QString &entry : entries) {
        const QString suffix = splitSuffix(entry).second;
        if (suffix.compare(GraphicsSuffix, Qt::CaseInsensitive) == 0)
            graphics.append(entry);
        else if (isSoundSuffix(suffix))
            sounds.append(entry);
    }
    for (const QString &picture : graphics) {
        const QString stem = splitSuffix(picture).first;
        for (const QString &suffix : SoundSuffixes) {
            for (const QString &sound : sounds) {
                const auto [soundStem, soundSuffix] = splitSuffix(sound);
                if (soundStem.compare(stem, Qt::CaseInsensitive) == 0 &&
                    soundSuffix.compare(suffix, Qt::CaseInsensitive) == 0)
                    return {picture, sound};
            }
        }
    }
    if (graphics.size() == 1 && sounds.size() == 1)
        return {graphics.front(), sounds.front()};
    return {};
}

// What mpv opens for an address: the address itself, or for a karaoke
// pair its graphics with the sound as an extra audio file.
struct MediaToOpen {
    QString url;
    QString soundUrl;
};

MediaToOpen mediaToOpen(const QString &address)
{
    const QUrl url(address);
    if (!url.isLocalFile())
        return {address, {}};
    const QString path = url.toLocalFile();
    const QString suffix = splitSuffix(path).second;
    if (suffix.compare(GraphicsSuffix, Qt::CaseInsensitive) == 0) {
        const QString sound = sibling(path, SoundSuffixes);
        return {address, sound.isEmpty() ? QString() : fileUrl(sound)};
    }
    if (isSoundSuffix(suffix)) {
        const QString graphics = sibling(path, {GraphicsSuffix});
        if (!graphics.isEmpty())
            return {fileUrl(graphics), address};
        return {address, {}};
    }
    if (suffix.compare(ArchiveSuffix, Qt::CaseInsensitive) == 0) {
        const auto [graphics, sound] = zipPair(zipEntries(path));
        if (!graphics.isEmpty())
            return {archiveUrl(path, graphics), archiveUrl(path, sound)};
    }
    return {address, {}};
}

} // namespace

TWindowsMediaPlayer::TWindowsMediaPlayer(QWidget *parent, const QStringList &extraOptions)
    : QOpenGLWidget(parent)
{
#ifdef CANTORA_PLAYER_REFUSES_TO_START
    throw EOleException(QStringLiteral("The video player could not be started"));
#endif
    setFocusPolicy(Qt::StrongFocus);

    // The control's initial settings; the tests' options come last.
    const QStringList settings = {
        MpvController::option(Mpv::Volume, 50),
        MpvController::option(Mpv::Mute, false),
        MpvController::option(Mpv::KeepAspect, !m_stretchToFit),
        MpvController::option(Mpv::AudioFilters, audioFilterChain(m_balance, m_key)),
    };
    m_mpv = std::make_unique<MpvController>(settings + extraOptions);
    connect(m_mpv.get(), &MpvController::loadHook, this, &TWindowsMediaPlayer::prepareNextFile);
    connectHandler(m_mpv.get(), &MpvController::fileLoaded, this, [this] {
        // A song without pictures shows black, not the last song's picture.
        m_showsPicture = m_mpv->get(Mpv::CurrentVideoTrack, -1) >= 0;
        update();
    });
    connectHandler(m_mpv.get(), &MpvController::idle, this, [this] {
        // Stopped, or the night's queue has run out: the screen goes black
        // rather than keep the last singer's picture.
        m_showsPicture = false;
        update();
    });
}

TWindowsMediaPlayer::~TWindowsMediaPlayer()
{
    // mpv's GL objects go before the handle, and the handle before this widget.
    freeRenderContext();
    m_mpv.reset();
}

// Runs inside mpv's on_load hook, before the file builds its filter chain
// and picks its tracks.
void TWindowsMediaPlayer::prepareNextFile()
{
    // A live af-command changes only the running filter; the next file builds
    // its chain from the option, so renew the option before that happens.
    // The key and the audio track belong to the song that set them.
    m_key = 0;
    try {
        const qint64 entry = m_mpv->get(Mpv::PlaylistPos, -1);
        if (entry >= 0 && entry < qint64(m_entries.size())) {
            m_entries[size_t(entry)].played = true;
            m_lastStarted = int(entry);
        }
        // The entry that the address made current has started.
        if (entry == m_pendingEntry)
            m_pendingEntry = -1;
        m_mpv->set(Mpv::AudioFilters, audioFilterChain(m_balance, m_key));
        m_mpv->set(Mpv::AudioTrack, QStringLiteral("auto"));
    } catch (const EOleException &error) {
        // The file waits until the hook is answered: the box comes after that.
        QMetaObject::invokeMethod(this, [error] { reportHandlerError(error); }, Qt::QueuedConnection);
    }
}

bool TWindowsMediaPlayer::isStopped() const
{
    return m_mpv->get(Mpv::IdleActive, true) || m_mpv->get(Mpv::EofReached, false);
}

void TWindowsMediaPlayer::setURL(const QString &url, int entry)
{
    m_url = url;
    m_resumeIndex = -1;
    const auto same = [&](const Entry &e) { return e.url == url; };
    if (entry < 0 || entry >= int(m_entries.size()) || !same(m_entries[size_t(entry)])) {
        const auto found = std::find_if(m_entries.begin(), m_entries.end(), same);
        entry = int(found - m_entries.begin());
    }
    if (entry == int(m_entries.size())) {
        // Not in the playlist: it goes in right after the current entry.
        loadFile(url, QStringLiteral("append"));
        const int current = int(m_mpv->get(Mpv::PlaylistPos, -1));
        if (current >= 0 && current + 1 < entry) {
            m_mpv->command({QStringLiteral("playlist-move"), QString::number(entry), QString::number(current + 1)});
            entry = current + 1;
        }
        m_entries.insert(m_entries.begin() + entry, Entry{url});
    }
    m_mpv->set(Mpv::Pause, true);
    // Leaving its idle state, mpv was seen to start at its first entry
    // whatever the command named, unless told where to start.
    m_mpv->set(Mpv::PlaylistStart, entry);
    m_mpv->command({QStringLiteral("playlist-play-index"), QString::number(entry)});
    // Until mpv has left its idle state, play takes this entry too.
    m_pendingEntry = entry;
}

int TWindowsMediaPlayer::firstUnplayedEntry()
{
    // A song queued late comes first, after the last one that started; then
    // any that were passed over.
    const auto isUnplayed = [](const Entry &e) { return !e.played; };
    const auto after = m_entries.begin() + std::min<qsizetype>(m_lastStarted + 1, qsizetype(m_entries.size()));
    auto unplayed = std::find_if(after, m_entries.end(), isUnplayed);
    if (unplayed == m_entries.end())
        unplayed = std::find_if(m_entries.begin(), m_entries.end(), isUnplayed);
    if (unplayed != m_entries.end())
        return int(unplayed - m_entries.begin());
    // Every song has played: the night starts again from the top.
    for (Entry &e : m_entries)
        e.played = false;
    return 0;
}

void TWindowsMediaPlayer::loadFile(const QString &url, const QString &flags)
{
    const MediaToOpen media = mediaToOpen(url);
    if (media.soundUrl.isEmpty()) {
        m_mpv->command({QStringLiteral("loadfile"), media.url, flags});
        return;
    }
    // "-append" adds one file: the list form would split the name at ":".
    m_mpv->command({QStringLiteral("loadfile"), media.url, flags},
                   {{QStringLiteral("audio-files-append"), media.soundUrl}});
}

WMPPlayState TWindowsMediaPlayer::playState() const
{
    if (isStopped())
        return wmppsStopped;
    if (m_mpv->get(Mpv::Pause, false))
        return wmppsPaused;
    return wmppsPlaying;
}

void TWindowsMediaPlayer::Controls::play()
{
    MpvController &mpv = *player->m_mpv;
    if (player->isStopped()) {
        const qint64 count = mpv.get(Mpv::PlaylistCount);
        if (count <= 0)
            return;
        // Stopped by the stop key, the same song plays again; after the
        // playlist ran out, the first song that has not played yet.
        qint64 index = player->m_resumeIndex;
        if (index < 0 || index >= count)
            index = player->m_pendingEntry;
        if (index < 0 || index >= count)
            index = player->firstUnplayedEntry();
        if (index < 0 || index >= count)
            index = 0;
        mpv.set(Mpv::PlaylistStart, index);
        mpv.command({QStringLiteral("playlist-play-index"), QString::number(index)});
        player->m_resumeIndex = -1;
    }
    mpv.set(Mpv::Pause, false);
}

void TWindowsMediaPlayer::Controls::stop()
{
    // Plain "stop" would also clear the playlist, so keep the place ourselves.
    const qint64 position = player->m_mpv->get(Mpv::PlaylistPos);
    if (position >= 0)
        player->m_resumeIndex = int(position);
    player->m_mpv->command({QStringLiteral("stop"), QStringLiteral("keep-playlist")});
}

void TWindowsMediaPlayer::Settings::setBalance(int balance)
{
    balance = std::clamp(balance, -100, 100);
    player->m_balance = balance;
    // While nothing plays there is no filter to reach; the next file picks
    // the stored value up through the load hook either way.
    player->m_mpv->commandUnchecked(
        {QStringLiteral("af-command"), QStringLiteral("bal"), QStringLiteral("balance_out"), balanceText(balance)});
}

int TWindowsMediaPlayer::Settings::balance() const
{
    return player->m_balance;
}

void TWindowsMediaPlayer::Settings::setVolume(int volume)
{
    player->m_mpv->set(Mpv::Volume, volume);
}

int TWindowsMediaPlayer::Settings::volume() const
{
    return int(std::lround(player->m_mpv->get(Mpv::Volume)));
}

void TWindowsMediaPlayer::Settings::setMute(bool on)
{
    player->m_mpv->set(Mpv::Mute, on);
}

bool TWindowsMediaPlayer::Settings::mute() const
{
    return player->m_mpv->get(Mpv::Mute, false);
}

IWMPMedia TWindowsMediaPlayer::MediaCollection::add(const QString &url)
{
    return IWMPMedia{url};
}

void TWindowsMediaPlayer::Playlist::appendItem(const IWMPMedia &media)
{
    // "append" never starts playback, even from idle ("append-play" would).
    player->loadFile(media.sourceURL, QStringLiteral("append"));
    player->m_entries.push_back(Entry{media.sourceURL});
}

int TWindowsMediaPlayer::Playlist::count() const
{
    return int(player->m_mpv->get(Mpv::PlaylistCount));
}

QString TWindowsMediaPlayer::Playlist::item(int index) const
{
    return player->m_mpv->playlistFilename(index);
}

QString TWindowsMediaPlayer::currentPath() const
{
    return m_mpv->get(Mpv::Path, QString());
}

QString TWindowsMediaPlayer::audioFilters() const
{
    return m_mpv->get(Mpv::AudioFilters);
}

void TWindowsMediaPlayer::showNote(const QString &text)
{
    m_lastNote = text;
    // Level 0 shows it under osd-level=0, where mpv's own messages stay off.
    // An argument array: the text is shown as it is, never expanded.
    m_mpv->command({QStringLiteral("show-text"), text, QStringLiteral("2000"), QStringLiteral("0")});
}

void TWindowsMediaPlayer::Settings::setKey(int semitones)
{
    semitones = std::clamp(semitones, MinKey, MaxKey);
    MpvController &mpv = *player->m_mpv;
    if (semitones == player->m_key || mpv.get(Mpv::IdleActive, true))
        return;
    // A running key filter takes the new pitch without a break in the sound;
    // before the chain runs (a file just opened), or to add or remove the
    // filter, the chain is built again.
    const bool live = player->m_key != 0 && semitones != 0 &&
                      mpv.tryCommand({QStringLiteral("af-command"), QStringLiteral("key"), QStringLiteral("set-pitch"),
                                      pitchScaleText(semitones)});
    if (!live)
        mpv.set(Mpv::AudioFilters, audioFilterChain(player->m_balance, semitones));
    player->m_key = semitones;
}

int TWindowsMediaPlayer::Settings::key() const
{
    return player->m_key;
}

namespace {

QList<MpvTrack> audioTracks(const MpvController &mpv)
{
    QList<MpvTrack> tracks = mpv.tracks();
    tracks.removeIf([](const MpvTrack &track) { return track.type != QLatin1String("audio"); });
    return tracks;
}

AudioTrackChoice choice(const QList<MpvTrack> &audio, qsizetype index)
{
    if (index < 0)
        return {0, int(audio.size()), QString()};
    const MpvTrack &track = audio[index];
    // mpv titles a track from a file of its own with that file's address.
    const QString title = track.external ? QString() : track.title;
    return {int(index + 1), int(audio.size()), title.isEmpty() ? track.lang : title};
}

qsizetype selectedIndex(const QList<MpvTrack> &audio)
{
    for (qsizetype i = 0; i < audio.size(); ++i) {
        if (audio[i].selected)
            return i;
    }
    return -1;
}

} // namespace

AudioTrackChoice TWindowsMediaPlayer::Controls::audioTrack() const
{
    const QList<MpvTrack> audio = audioTracks(*player->m_mpv);
    return choice(audio, selectedIndex(audio));
}

AudioTrackChoice TWindowsMediaPlayer::Controls::nextAudioTrack()
{
    const QList<MpvTrack> audio = audioTracks(*player->m_mpv);
    if (audio.isEmpty())
        return {};
    const qsizetype current = selectedIndex(audio);
    const qsizetype next = (current + 1) % audio.size();
    if (next != current) {
        // The new track builds its chain from the option, which live
        // changes (balance, key) left behind: bring it up to date first.
        player->m_mpv->set(Mpv::AudioFilters, audioFilterChain(player->m_balance, player->m_key));
        player->m_mpv->set(Mpv::AudioTrack, QString::number(audio[next].id));
    }
    return choice(audio, next);
}

void TWindowsMediaPlayer::setFullScreen(bool on)
{
    if (!on) {
        leaveFullScreen();
        return;
    }
    QWidget *top = window();
    if (!m_fullScreen) {
        m_stateBeforeFullScreen = top->windowState() & ~Qt::WindowFullScreen;
        m_geometryBeforeFullScreen = top->geometry();
    }
    m_fullScreen = true;
    // Where no window manager acts on the request, size the window ourselves.
    // The geometry goes first: setting it drops the full-screen state.
    if (QScreen *screen = top->screen())
        top->setGeometry(screen->geometry());
    top->setWindowState(top->windowState() | Qt::WindowFullScreen);
}

void TWindowsMediaPlayer::leaveFullScreen()
{
    if (!m_fullScreen)
        return;
    m_fullScreen = false;
    QWidget *top = window();
    QScreen *screen = top->screen();
    if (screen && (m_stateBeforeFullScreen & Qt::WindowMaximized))
        top->setGeometry(screen->availableGeometry());
    else
        top->setGeometry(m_geometryBeforeFullScreen);
    top->setWindowState(m_stateBeforeFullScreen);
}

void TWindowsMediaPlayer::setStretchToFit(bool on)
{
    m_mpv->set(Mpv::KeepAspect, !on);
    m_stretchToFit = on;
}

// Called on mpv's render thread: only hand the work to the GUI thread.
void TWindowsMediaPlayer::onRenderUpdate(void *context)
{
    try {
        auto *self = static_cast<TWindowsMediaPlayer *>(context);
        QMetaObject::invokeMethod(self, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    } catch (...) {
    }
}

void TWindowsMediaPlayer::initializeGL()
{
    if (!m_mpv->usesRenderApi() || m_render)
        return;
    runHandler([this] { createRenderContext(); });
}

void TWindowsMediaPlayer::createRenderContext()
{
    mpv_opengl_init_params glInit{&procAddress, nullptr};
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    MpvController::check(mpv_render_context_create(&m_render, m_mpv->handle(), params));
    mpv_render_context_set_update_callback(m_render, &TWindowsMediaPlayer::onRenderUpdate, this);
    if (!m_videoTrackBeforeFree.isEmpty()) {
        // Freeing the old context made mpv deselect the running video track
        // (vid=no, for later files too); select it again. "auto" would not
        // do: during playback mpv reads it as no track.
        const QString track = std::exchange(m_videoTrackBeforeFree, QString());
        m_mpv->set(Mpv::VideoTrack, track);
    }
    // The GL context goes away when the widget moves to another window;
    // mpv's GL objects must go first, and initializeGL builds them anew.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
            &TWindowsMediaPlayer::freeRenderContext, Qt::DirectConnection);
}

void TWindowsMediaPlayer::freeRenderContext()
{
    if (!m_render)
        return;
    try {
        m_videoTrackBeforeFree = m_mpv->get(Mpv::VideoTrack);
    } catch (const EOleException &) {
        // Then the next context leaves the track as mpv has it.
    }
    makeCurrent();
    mpv_render_context_free(m_render);
    m_render = nullptr;
    doneCurrent();
}

void TWindowsMediaPlayer::paintGL()
{
    if (!m_render)
        return;
    if (!m_showsPicture) {
        QOpenGLFunctions *gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const qreal ratio = devicePixelRatio();
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * ratio), int(height() * ratio), 0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_render, params);
}

bool TWindowsMediaPlayer::runOwnKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const quint16 key = Keys::virtualKey(event);

    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_F7:
            settings.setMute(!settings.mute());
            return true;
        case Qt::Key_F8:
            settings.setVolume(std::max(settings.volume() - 10, 0));
            return true;
        case Qt::Key_F9:
            settings.setVolume(std::min(settings.volume() + 10, 100));
            return true;
        case Qt::Key_Escape:
            if (!m_fullScreen)
                return false;
            leaveFullScreen();
            return true;
        default:
            return false;
        }
    }
    if (modifiers == Qt::ControlModifier) {
        switch (key) {
        case 'P':
            // Play/pause: from stopped or paused it plays.
            if (playState() == wmppsPlaying)
                m_mpv->set(Mpv::Pause, true);
            else
                controls.play();
            return true;
        case 'S':
            controls.stop();
            return true;
        case 'B':
        case 'F': {
            // At either end of the list the control stays where it is.
            const qint64 position = m_mpv->get(Mpv::PlaylistPos);
            const qint64 target = position + (key == 'B' ? -1 : 1);
            if (position >= 0 && target >= 0 && target < m_mpv->get(Mpv::PlaylistCount))
                m_mpv->command({key == 'B' ? QStringLiteral("playlist-prev") : QStringLiteral("playlist-next")});
            return true;
        }
        default:
            return false;
        }
    }
    return false;
}

void TWindowsMediaPlayer::keyPressEvent(QKeyEvent *event)
{
    // A key whose command failed was still ours: it goes no further.
    bool own = true;
    runHandler([&] { own = runOwnKey(event); });
    if (!own)
        QOpenGLWidget::keyPressEvent(event);
}

void TWindowsMediaPlayer::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat()) {
        runHandler([&] {
            emit KeyUp(this, qint16(Keys::virtualKey(event)), qint16(Keys::shiftState(event->modifiers())));
        });
    }
    QOpenGLWidget::keyReleaseEvent(event);
}

void TWindowsMediaPlayer::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_fullScreen) {
        runHandler([this] { leaveFullScreen(); });
        return;
    }
    QOpenGLWidget::mouseDoubleClickEvent(event);
}
