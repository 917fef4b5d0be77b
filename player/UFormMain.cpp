/*
 * Hosts the player component and turns Alt-letter keys into player commands or into openings of
 * the other windows. Keys reach runKeyCommand by two routes, the form's own FormKeyDown and the
 * player's KeyUp, and a flag tells them apart. The song windows call back in: Cuelist extends the
 * playlist, ShowFull brings back the full-screen picture. FrmSong, FrmListSong and FrmAbout must
 * exist before a key asks for them.
 */
#include "player/UFormMain.h"

#include "platform/Application.h"
#include "platform/TListView.h"
#include "player/Forms.h"
#include "player/TWindowsMediaPlayer.h"
#include "player/UFormAbout.h"
#include "player/UFormSong.h"
#include "player/UFrmListSong.h"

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
}

void TFrmMain::FormCreate()
{
    // The layout takes over the player's geometry, so the rectangle given in the constructor
    // yields to the whole window.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WindowsMediaPlayer1);
    WindowsMediaPlayer1->setStretchToFit(true);
}

void TFrmMain::FormKeyDown(quint16 &Key, TShiftState Shift)
{
    // An exact match: Alt held together with Ctrl or Shift runs no command.
    if (Shift == ssAlt)
        runKeyCommand(Key, false);
}

void TFrmMain::WindowsMediaPlayer1KeyUp(QObject *ASender, qint16 nKeyCode, qint16 nShiftState)
{
    Q_UNUSED(ASender);
    if (nShiftState == ssAlt)
        runKeyCommand(nKeyCode, true);
}

void TFrmMain::runKeyCommand(int key, bool aboutAllowed)
{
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
        // Answers only to the player's KeyUp; FormKeyDown passes false.
        if (aboutAllowed)
            FrmAbout->Show();
        break;
    default:
        break;
    }
}

void TFrmMain::ShowFull()
{
    // Has no effect unless a song is playing, so the song windows can call it as they go away
    // without checking first.
    if (WindowsMediaPlayer1->playState() == wmppsPlaying)
        WindowsMediaPlayer1->setFullScreen(true);
}

void TFrmMain::Cuelist(const QString &Path)
{
    const IWMPMedia media = WindowsMediaPlayer1->mediaCollection.add(Path);
    WindowsMediaPlayer1->currentPlaylist.appendItem(media);
}

void TFrmMain::FormClose(TCloseAction &Action)
{
    Q_UNUSED(Action);
    WindowsMediaPlayer1->controls.stop();
    // The player window is not the main window: ending here is the way out,
    // at once, with nothing else run.
    std::_Exit(0);
}
