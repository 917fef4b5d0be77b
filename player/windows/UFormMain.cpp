#include "player/windows/UFormMain.h"

#include "platform/Application.h"
#include "platform/ProgramEnd.h"
#include "platform/TListView.h"
#include "player/windows/Forms.h"
#include "player/windows/GuestRequests.h"
#include "player/windows/MediaAddress.h"
#include "player/control/PicturePreview.h"
#include "player/control/PictureScreen.h"
#include "player/control/TWindowsMediaPlayer.h"
#include "player/windows/UFormAbout.h"
#include "player/windows/UFormSong.h"
#include "player/windows/UFrmListSong.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdlib>

TFrmMain::TFrmMain(QWidget *owner, const QStringList &playerOptions)
    : TForm(owner)
{
    setStyle(Borderless | StayOnTop | Maximised);
    setWindowTitle(QStringLiteral("FrmMain"));
    setGeometry(0, 0, 738, 366);
    setKeyPreview(true);

    WindowsMediaPlayer1 = new TWindowsMediaPlayer(this, playerOptions);
    WindowsMediaPlayer1->setGeometry(184, 56, 425, 249);
    connectHandler(WindowsMediaPlayer1, &TWindowsMediaPlayer::KeyUp, this, &TFrmMain::WindowsMediaPlayer1KeyUp);
    Guests = new GuestRequests(*WindowsMediaPlayer1, this);
    // Remembered beside the catalogue, as the night is.
    Picture = new PictureScreen(*this, QStringLiteral("./Screen.txt"));
    connectHandler(Picture, &PictureScreen::moved, this, &TFrmMain::pictureMoved);
    Preview = std::make_unique<PicturePreview>(*WindowsMediaPlayer1);
    connectHandler(WindowsMediaPlayer1, &TWindowsMediaPlayer::songStarting, this, [this](int entry) {
        // The song by its name in the queue, as the host queued it.
        const TListItems &rows = FrmListSong->ListView1->items();
        Preview->setSong(entry >= 0 && entry < rows.count() ? rows.caption(entry) : QString());
    });
}

// The preview goes before the player that it copies.
TFrmMain::~TFrmMain() = default;

void TFrmMain::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    Picture->restore();
}

namespace {

// The keys that act on the player, as the README lists them: the Alt
// commands (but Alt+F4, which closes the window it is typed in), Ctrl+P,
// Ctrl+S, Ctrl+B, Ctrl+F and F7, F8, F9.
bool isPlayerKey(const QKeyEvent *event)
{
    const TShiftState shift = Keys::shiftState(event->modifiers());
    const quint16 key = Keys::virtualKey(event);
    if (shift == ssAlt)
        return key != Keys::F4 && event->key() != Qt::Key_Alt;
    if (shift == ssCtrl)
        return key == 'P' || key == 'S' || key == 'B' || key == 'F';
    if (shift == 0)
        return event->key() == Qt::Key_F7 || event->key() == Qt::Key_F8 || event->key() == Qt::Key_F9;
    return false;
}

} // namespace

bool TFrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !watched->isWidgetType())
        return TForm::eventFilter(watched, event);
    const QWidget *window = static_cast<QWidget *>(watched)->window();
    const bool ours = window == FrmSong || window == FrmListSong || window == FrmAbout || window == Preview.get();
    auto *key = static_cast<QKeyEvent *>(event);
    if (!ours || !isPlayerKey(key))
        return TForm::eventFilter(watched, event);
    // As if the player had the focus: down through this window's key
    // preview and the player's own keys, up through the player's KeyUp.
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                   key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
    QCoreApplication::sendEvent(WindowsMediaPlayer1, &copy);
    return true;
}

void TFrmMain::pictureMoved(bool away)
{
    // The audience must never see a menu; the host, with no video behind
    // our windows, must read them whole.
    QScreen *host = PictureScreen::hostScreen();
    for (TForm *form : {static_cast<TForm *>(FrmSong), static_cast<TForm *>(FrmListSong),
                        static_cast<TForm *>(FrmAbout)}) {
        if (away) {
            if (!m_seeThrough.contains(form))
                m_seeThrough.insert(form, form->transparentColor());
            form->setTransparentColor(QColor());
            if (host && !host->geometry().contains(form->frameGeometry())) {
                QRect frame = form->frameGeometry();
                frame.moveCenter(host->availableGeometry().center());
                form->move(form == FrmAbout ? frame.topLeft() : host->geometry().topLeft());
            }
        } else if (m_seeThrough.contains(form)) {
            form->setTransparentColor(m_seeThrough.take(form));
        }
    }
    if (away)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    Preview->setShown(away);
}

void TFrmMain::FormCreate()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WindowsMediaPlayer1);
    WindowsMediaPlayer1->setStretchToFit(true);
    WindowsMediaPlayer1->loadBreakMusic(ProgramFolder() + QStringLiteral("/BREAK"));
    WindowsMediaPlayer1->setBackdropFolder(ProgramFolder() + QStringLiteral("/BACKGROUND"));
}

void TFrmMain::FormKeyDown(quint16 &Key, TShiftState Shift)
{
    if (Shift == ssAlt)
        runKeyCommand(Key, KeyRoute::Down);
}

void TFrmMain::WindowsMediaPlayer1KeyUp(QObject *ASender, qint16 nKeyCode, qint16 nShiftState)
{
    Q_UNUSED(ASender);
    if (nShiftState == ssAlt)
        runKeyCommand(nKeyCode, KeyRoute::Up);
}

void TFrmMain::runKeyCommand(int key, KeyRoute route)
{
    // While the player has the focus a key comes down one route and up the
    // other: the karaoke keys act on the way down only, once per press (and
    // again with each auto-repeat, as the other commands on that route do).
    if (route == KeyRoute::Down && runKaraokeKey(key))
        return;
    // A switch: on one route only, or a press would undo itself.
    if (route == KeyRoute::Down && key == 'B') {
        toggleBreakMusic();
        return;
    }
    // The picture to the next screen and back; once per press.
    if (route == KeyRoute::Down && key == 'M') {
        Picture->next();
        return;
    }
    // The guests' way in, over a playing song too; once per press.
    if (route == KeyRoute::Down && key == 'Q') {
        WindowsMediaPlayer1->joinCard().showForAWhile();
        return;
    }
    switch (key) {
    case 'F':
        ShowFull();
        break;
    case 'P':
        WindowsMediaPlayer1->controls.play();
        break;
    case 'S':
        FrmSong->Show();
        break;
    case 'D':
        if (FrmListSong->ListView1->items().count() > 0)
            FrmListSong->Show();
        break;
    case 'C':
        WindowsMediaPlayer1->settings.setBalance(0);
        break;
    case 'L':
        WindowsMediaPlayer1->settings.setBalance(-100);
        break;
    case 'R':
        WindowsMediaPlayer1->settings.setBalance(100);
        break;
    case 'A':
        if (route == KeyRoute::Up)
            FrmAbout->Show();
        break;
    default:
        break;
    }
}

bool TFrmMain::runKaraokeKey(int key)
{
    switch (key) {
    case Keys::Up:
        setSongKey(WindowsMediaPlayer1->settings.key() + 1);
        return true;
    case Keys::Down:
        setSongKey(WindowsMediaPlayer1->settings.key() - 1);
        return true;
    case 'K':
        setSongKey(0);
        return true;
    case 'T':
        nextAudioTrack();
        return true;
    case Keys::Right:
        setSongTempo(WindowsMediaPlayer1->settings.tempo() + TWindowsMediaPlayer::Settings::TempoStep);
        return true;
    case Keys::Left:
        setSongTempo(WindowsMediaPlayer1->settings.tempo() - TWindowsMediaPlayer::Settings::TempoStep);
        return true;
    default:
        return false;
    }
}

void TFrmMain::setSongKey(int semitones)
{
    if (WindowsMediaPlayer1->playState() == wmppsStopped)
        return;
    WindowsMediaPlayer1->settings.setKey(semitones);
    const int key = WindowsMediaPlayer1->settings.key();
    // At either end the note says so again: the press was heard.
    if (key == 0)
        WindowsMediaPlayer1->showNote(QStringLiteral("Original key"));
    else
        WindowsMediaPlayer1->showNote(QStringLiteral("Key ") + (key > 0 ? u'+' : u'-') + QString::number(std::abs(key)));
}

void TFrmMain::setSongTempo(int percent)
{
    if (WindowsMediaPlayer1->playState() == wmppsStopped)
        return;
    WindowsMediaPlayer1->settings.setTempo(percent);
    // At either end the note says so again: the press was heard.
    WindowsMediaPlayer1->showNote(QStringLiteral("Tempo %1%").arg(WindowsMediaPlayer1->settings.tempo()));
}

void TFrmMain::nextAudioTrack()
{
    if (WindowsMediaPlayer1->playState() == wmppsStopped)
        return;
    if (WindowsMediaPlayer1->controls.playsMidiSong()) {
        if (!WindowsMediaPlayer1->controls.hasGuideMelody()) {
            WindowsMediaPlayer1->showNote(QStringLiteral("No guide melody"));
            return;
        }
        const bool on = WindowsMediaPlayer1->controls.toggleGuideMelody();
        WindowsMediaPlayer1->showNote(on ? QStringLiteral("Guide melody on") : QStringLiteral("Guide melody off"));
        return;
    }
    const AudioTrackChoice track = WindowsMediaPlayer1->controls.nextAudioTrack();
    if (track.count == 0) {
        WindowsMediaPlayer1->showNote(QStringLiteral("No audio track"));
        return;
    }
    QString note = QStringLiteral("Audio track %1 of %2").arg(track.number).arg(track.count);
    if (!track.name.isEmpty())
        note += QStringLiteral(": ") + track.name;
    WindowsMediaPlayer1->showNote(note);
}

void TFrmMain::toggleBreakMusic()
{
    // Without break music the key is free, as it always was.
    if (!WindowsMediaPlayer1->breakMusic().isLoaded())
        return;
    const bool on = WindowsMediaPlayer1->toggleBreakMusic();
    WindowsMediaPlayer1->showNote(on ? QStringLiteral("Break music on") : QStringLiteral("Break music off"));
}

void TFrmMain::ShowFull()
{
    // On another screen the picture is always full screen.
    if (Picture->isAway())
        return;
    if (WindowsMediaPlayer1->playState() == wmppsPlaying)
        WindowsMediaPlayer1->setFullScreen(true);
}

void TFrmMain::Cuelist(const QString &Path, int Position)
{
    const IWMPMedia media = WindowsMediaPlayer1->mediaCollection.add(Path);
    if (Position >= 0 && Position < FrmListSong->ListView1->items().count())
        WindowsMediaPlayer1->currentPlaylist.insertItem(Position, media);
    else
        WindowsMediaPlayer1->currentPlaylist.appendItem(media);
}

void TFrmMain::FormClose(TCloseAction &Action)
{
    Q_UNUSED(Action);
    WindowsMediaPlayer1->controls.stop();
    // The queue's last change reaches the disk first: the night goes on
    // after a restart.
    Guests->finishSaving();
    // The player window is not the main window: ending here is the way out,
    // at once, with nothing else run.
    endProgramNow(0);
}
