#pragma once

#include "platform/TForm.h"

class QLabel;
class QPlainTextEdit;

namespace Ui {
class TFrmAbout;
}

// The About window: the product, its maker and the keys. Esc hides it.
class TFrmAbout final : public TForm
{
    Q_OBJECT

public:
    explicit TFrmAbout(QWidget *owner = nullptr);
    ~TFrmAbout() override;

    QLabel *Label1;
    QPlainTextEdit *Memo1;

protected:
    void FormKeyPress(QChar &Key) override;
    void showEvent(QShowEvent *event) override;

private:
    void Memo1KeyPress(QObject *Sender, QChar &Key);

    Ui::TFrmAbout *ui;
    bool m_placed = false;
};
