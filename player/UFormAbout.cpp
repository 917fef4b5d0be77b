#include "UFormAbout.h"
#include "ui_UFormAbout.h"

#include "Maker.h"

#include <QApplication>
#include <QScreen>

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
        QRect frame = rect();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
        m_placed = true;
    }
    TForm::showEvent(event);
}

void TFrmAbout::FormKeyPress(QChar &Key)
{
    if (Key == QChar(27))
        close();
}

void TFrmAbout::ControlKeyPress(QWidget *control, QChar &Key)
{
    if (control == Memo1)
        Memo1KeyPress(Key);
}

void TFrmAbout::Memo1KeyPress(QChar &Key)
{
    if (Key == QChar(27))
        close();
}
