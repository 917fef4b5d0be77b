#pragma once

#include "platform/TForm.h"

class TListView;

namespace Ui {
class TFrmListSong;
}

// The queue window: the songs queued in this run; Enter plays one at once.
class TFrmListSong final : public TForm
{
    Q_OBJECT

public:
    explicit TFrmListSong(QWidget *owner = nullptr);
    ~TFrmListSong() override;

    TListView *ListView1;

protected:
    void FormHide() override;
    void FormKeyDown(quint16 &Key, TShiftState Shift) override;
    void FormKeyPress(QChar &Key) override;

private:
    void ListView1KeyDown(QObject *Sender, quint16 &Key, TShiftState Shift);
    void ListView1KeyPress(QObject *Sender, QChar &Key);
    void playSelectedRow();

    Ui::TFrmListSong *ui;
};
