#pragma once

#include "platform/TForm.h"

#include <QTimer>

namespace Ui {
class TFrmSplash;
}

// The splash: the program's main window for the whole run. After two seconds
// it hands over to the player window and hides.
class TFrmSplash final : public TForm
{
    Q_OBJECT

public:
    explicit TFrmSplash(QWidget *owner = nullptr);
    ~TFrmSplash() override;

    // Start-up has built every window: show the splash, or hand over at
    // once when its time is already up.
    void startupComplete();

    QTimer Timer1;

private:
    void Timer1Timer();

    Ui::TFrmSplash *ui;
    bool m_startupComplete = false;
    bool m_handOverDue = false;
};
