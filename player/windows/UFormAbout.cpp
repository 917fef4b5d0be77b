#include "player/windows/UFormAbout.h"
#include "ui_UFormAbout.h"

#include "player/control/PictureScreen.h"
#include "player/windows/Forms.h"
#include "player/windows/UFormMain.h"
#include "product/Maker.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>

#include <functional>

TFrmAbout::TFrmAbout(QWidget *owner)
    : TForm(owner)
    , ui(new Ui::TFrmAbout)
{
    ui->setupUi(this);
    setStyle(Borderless | StayOnTop);
    setFixedSize(601, 474);
    Label1 = ui->Label1;
    Memo1 = ui->Memo1;
    Memo1->setPlainText(Memo1->toPlainText().arg(QLatin1String(MakerWebAddress)));
    setAttribute(Qt::WA_StyledBackground);
    // Black is see-through: the face, and the memo's black letters with it.
    setTransparentColor(Qt::black);
    setOnKeyPress(Memo1, std::bind_front(&TFrmAbout::Memo1KeyPress, this));
}

TFrmAbout::~TFrmAbout()
{
    delete ui;
}

void TFrmAbout::showEvent(QShowEvent *event)
{
    // Centred on the screen of the active window the first time; later
    // showings keep the place.
    if (!m_placed) {
        const QWidget *active = QApplication::activeWindow();
        const QScreen *screen = active ? active->screen() : this->screen();
        // Never on the audience's screen.
        if (FrmMain && FrmMain->Picture->isAway())
            screen = PictureScreen::hostScreen();
        QRect frame = rect();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
        m_placed = true;
    }
    TForm::showEvent(event);
}

void TFrmAbout::FormKeyPress(QChar &Key)
{
    if (Key == QChar(Keys::Escape))
        close();
}

void TFrmAbout::Memo1KeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    if (Key == QChar(Keys::Escape))
        close();
}
