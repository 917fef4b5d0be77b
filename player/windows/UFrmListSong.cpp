/*
 * Shows the queue and starts the song in the selected row. Enter in the list leads to
 * playSelectedRow, which passes the row's address and index to the player in FrmMain, starts
 * playback and hides the window. Escape hides it from the form's own key handlers as well as the
 * list's.
 */
#include "player/windows/UFrmListSong.h"
#include "ui_UFrmListSong.h"

#include "player/windows/Forms.h"
#include "player/windows/MediaAddress.h"
#include "player/control/TWindowsMediaPlayer.h"
#include "player/windows/UFormMain.h"

#include <functional>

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
    // No width, so the path stays out of sight; playSelectedRow reads it as sub-item 0.
    ListView1->addColumn(QStringLiteral("Path"), 0);
    setAttribute(Qt::WA_StyledBackground);
    setTransparentColor(Qt::white);
    setOnKeyDown(ListView1, std::bind_front(&TFrmListSong::ListView1KeyDown, this));
    setOnKeyPress(ListView1, std::bind_front(&TFrmListSong::ListView1KeyPress, this));
}

TFrmListSong::~TFrmListSong()
{
    delete ui;
}

void TFrmListSong::FormHide()
{
    // ShowFull does nothing while the picture is on another screen or no song is playing.
    FrmMain->ShowFull();
}

void TFrmListSong::FormKeyDown(quint16 &Key, TShiftState Shift)
{
    Q_UNUSED(Shift);
    if (Key == Keys::Escape)
        hide();
}

void TFrmListSong::FormKeyPress(QChar &Key)
{
    if (Key == QChar(Keys::Escape))
        hide();
}

void TFrmListSong::ListView1KeyDown(QObject *Sender, quint16 &Key, TShiftState Shift)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Shift);
    if (Key == Keys::Escape)
        hide();
}

void TFrmListSong::ListView1KeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    if (Key == QChar(Keys::Escape))
        hide();
    else if (Key == QChar(Keys::Return) && ListView1->selectedRow() >= 0)
        playSelectedRow();
}

void TFrmListSong::playSelectedRow()
{
    // ListView1KeyPress has checked that a row is selected, so this is not negative.
    const int row = ListView1->selectedRow();
    const QString address = MediaAddress(ListView1->items().subItem(row, 0));
    // The queue's rows and the playlist's entries are added together: the
    // row plays its own entry, and the songs after it follow.
    FrmMain->WindowsMediaPlayer1->setURL(address, row);
    FrmMain->WindowsMediaPlayer1->controls.play();
    hide();
}
