#include "player/windows/UFormSplash.h"
#include "ui_UFormSplash.h"

#include "platform/Application.h"
#include "player/windows/Forms.h"
#include "player/windows/UFormMain.h"
#include "product/Maker.h"

#include <QGuiApplication>
#include <QScreen>

TFrmSplash::TFrmSplash(QWidget *owner)
    : TForm(owner)
    , ui(new Ui::TFrmSplash)
{
    ui->setupUi(this);
    setStyle(Borderless);
    setFixedSize(396, 56);
    ui->Label2->setText(QString::fromLatin1(MakerWebAddress));
    ui->Label2->adjustSize();
    // The face is see-through, so only the letters show.
    setTransparentColor(palette().color(QPalette::Window));

    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    move(desktop.center() - rect().center());

    Timer1.setInterval(2000);
    connectHandler(&Timer1, &QTimer::timeout, this, &TFrmSplash::Timer1Timer);
    Timer1.start();
}

TFrmSplash::~TFrmSplash()
{
    delete ui;
}

void TFrmSplash::startupComplete()
{
    m_startupComplete = true;
    if (m_handOverDue)
        Timer1Timer();
    else
        Show();
}

void TFrmSplash::Timer1Timer()
{
    // The player's keys reach the other windows, and it must not cover an
    // error box of start-up, so it waits until start-up is over.
    if (!m_startupComplete) {
        m_handOverDue = true;
        return;
    }
    FrmMain->Show();
    Timer1.stop();
    FrmSplash->hide();
}
