#pragma once

#include "platform/TForm.h"

#include <QStringList>

class TWindowsMediaPlayer;

// The player window: the video fills it, and Alt-letter keys drive the program.
class TFrmMain final : public TForm
{
    Q_OBJECT

public:
    // playerOptions go to the player component; the program passes none.
    explicit TFrmMain(QWidget *owner = nullptr, const QStringList &playerOptions = {});

    void FormCreate() override;

    // Appends the song at that media address to the player's playlist.
    void Cuelist(const QString &Path);
    // Full screen, while something plays.
    void ShowFull();

    TWindowsMediaPlayer *WindowsMediaPlayer1;

protected:
    void FormKeyDown(quint16 &Key, TShiftState Shift) override;
    void FormClose(TCloseAction &Action) override;

private:
    void WindowsMediaPlayer1KeyUp(QObject *ASender, qint16 nKeyCode, qint16 nShiftState);
    void runKeyCommand(int key, bool aboutAllowed);
};
