#pragma once

#include "platform/TForm.h"

#include <QColor>
#include <QHash>
#include <QStringList>

#include <memory>

class GuestRequests;
class PicturePreview;
class PictureScreen;
class TWindowsMediaPlayer;

// The player window: the video fills it, and Alt-letter keys drive the program.
class TFrmMain final : public TForm
{
    Q_OBJECT

public:
    // playerOptions go to the player component; the program passes none.
    explicit TFrmMain(QWidget *owner = nullptr, const QStringList &playerOptions = {});
    ~TFrmMain() override;

    void FormCreate() override;

    // Appends the song at that media address to the player's playlist, or
    // puts it at Position.
    void Cuelist(const QString &Path, int Position = -1);
    // Full screen, while something plays.
    void ShowFull();

    TWindowsMediaPlayer *WindowsMediaPlayer1;
    // The guests' requests from their phones.
    GuestRequests *Guests;
    // Which screen the picture fills: the host's, or the room's TV.
    PictureScreen *Picture;
    // While the picture is on another screen: what the room sees, small,
    // on the host's screen.
    std::unique_ptr<PicturePreview> Preview;

protected:
    void FormKeyDown(quint16 &Key, TShiftState Shift) override;
    void FormClose(TCloseAction &Action) override;
    void showEvent(QShowEvent *event) override;
    // While the picture is on another screen: the player's keys, pressed
    // in our other windows on the host's screen, go to the player.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Which of the two key handlers a command key came through.
    enum class KeyRoute { Down, Up };

    void WindowsMediaPlayer1KeyUp(QObject *ASender, qint16 nKeyCode, qint16 nShiftState);
    void runKeyCommand(int key, KeyRoute route);
    // The karaoke keys; false for any other key.
    bool runKaraokeKey(int key);
    // Moves the playing song to that key and says so over the video.
    void setSongKey(int semitones);
    // Alt+Right / Alt+Left, with the tempo in a note.
    void setSongTempo(int percent);
    void nextAudioTrack();
    // Alt+B, with a note saying which way it went.
    void toggleBreakMusic();
    // The other windows, as the picture went to another screen or came back.
    void pictureMoved(bool away);

    // The other windows' see-through colours, put aside while the picture
    // is on another screen.
    QHash<const QWidget *, QColor> m_seeThrough;
};
