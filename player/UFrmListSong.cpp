/*
 * Shows the queued songs and plays the one chosen with Enter. The rows are written by the search
 * window, caption first and path as sub-item 0, and playSelectedRow turns that path into a media
 * address for the main window's player. Escape hides the window without touching the playback.
 */
#include "UFrmListSong.h"
#include "ui_UFrmListSong.h"

#include "Forms.h"
#include "MediaAddress.h"
#include "TWindowsMediaPlayer.h"
#include "UFormMain.h"

TFrmListSong::TFrmListSong(QWidget *owner)
    : TForm(owner)
    , ui(new Ui::TFrmListSong)
{
    ui->setupUi(this);
    setStyle(Borderless | StayOnTop);
    setFixedSize(675, 259);
    move(0, 0);
    ListView1 = ui->ListView1;
    ListView1->addColumn(QStringLiteral("Song"), 540);
    // Holds the path for playSelectedRow; the zero width keeps it from being seen.
    ListView1->addColumn(QStringLiteral("Path"), 0);
    setAttribute(Qt::WA_StyledBackground);
    setTransparentColor(Qt::white);
}

TFrmListSong::~TFrmListSong()
{
    delete ui;
}

void TFrmListSong::FormHide()
{
    FrmMain->ShowFull();
}

void TFrmListSong::FormKeyDown(quint16 &Key, TShiftState Shift)
{
    Q_UNUSED(Shift);
    if (Key == 27)
        hide();
}

void TFrmListSong::FormKeyPress(QChar &Key)
{
    if (Key == QChar(27))
        hide();
}

void TFrmListSong::ControlKeyDown(QWidget *control, quint16 &Key, TShiftState Shift)
{
    Q_UNUSED(Shift);
    if (control == ListView1 && Key == 27)
        hide();
}

void TFrmListSong::ControlKeyPress(QWidget *control, QChar &Key)
{
    if (control != ListView1)
        return;
    if (Key == QChar(27))
        hide();
    else if (Key == QChar(13) && ListView1->selectedRow() >= 0)
        playSelectedRow();
}

void TFrmListSong::playSelectedRow()
{
    // Must be a valid row: ControlKeyPress lets Enter through only with a selection.
    const int row = ListView1->selectedRow();
    const QString address = MediaAddress(ListView1->items().subItem(row, 0));
    FrmMain->WindowsMediaPlayer1->setURL(address);
    FrmMain->WindowsMediaPlayer1->controls.play();
    // Hidden last, after play, because FormHide asks for full screen and ShowFull grants it only
    // while something plays.
    hide();
}
