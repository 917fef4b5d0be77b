#pragma once

#include "platform/TForm.h"

class QPushButton;
class TEdit;
class TListView;

namespace Ui {
class TFrmSong;
}

// The first row whose caption contains Text, with only the ASCII letters
// compared without case; -1 when none does. An empty Text matches nothing.
int FindSongItem(const TListView *ListView, const QString &Text, int ReportOnly);

// The search window: type part of a song's name, Enter finds it, Enter on
// the song queues it.
class TFrmSong final : public TForm
{
    Q_OBJECT

public:
    explicit TFrmSong(QWidget *owner = nullptr);
    ~TFrmSong() override;

    void FormCreate() override;

    TEdit *Edit1;
    TListView *ListView1;
    QPushButton *BtnFind;

protected:
    void FormClose(TCloseAction &Action) override;
    void FormKeyDown(quint16 &Key, TShiftState Shift) override;
    void FormKeyPress(QChar &Key) override;

private:
    void Edit1KeyDown(QObject *Sender, quint16 &Key, TShiftState Shift);
    void Edit1KeyPress(QObject *Sender, QChar &Key);
    void ListView1KeyPress(QObject *Sender, QChar &Key);
    void BtnFindClick(QObject *Sender);
    void queueSelectedSong();

    Ui::TFrmSong *ui;
};
