#include "builder/Unit1.h"

#include "ui_Unit1.h"

#include "builder/RebuildCatalogue.h"
#include "platform/Application.h"
#include "product/Maker.h"

#include <QDesktopServices>
#include <QEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include <exception>

TForm1 *Form1 = nullptr;

namespace {

// The button back to idle, with the keyboard focus. Disabled while busy,
// it lost the focus, and nothing else in the window can take it. Windows
// gives the window back its activation as the box closes, while the button
// is still disabled, so Qt found no control to focus then and the focus
// went nowhere: Space and Enter did nothing until a click or Tab.
void showIdle(TForm1 &form)
{
    form.Button1->setText(QStringLiteral("Create Video List"));
    form.Button1->setEnabled(true);
    form.Button1->setFocus();
}

// Departure from the rebuild's own steps: a rebuild that fails returns the
// button to idle so that the user can try again. The error box is shown by
// the application after the handler has unwound, so the button turns idle
// just before the box opens rather than after it; the box is modal, so the
// user cannot press the button before closing it either way.
class IdleOnError final
{
public:
    explicit IdleOnError(TForm1 &form)
        : m_form(form)
        , m_exceptions(std::uncaught_exceptions())
    {
    }
    ~IdleOnError()
    {
        if (std::uncaught_exceptions() > m_exceptions)
            showIdle(m_form);
    }
    IdleOnError(const IdleOnError &) = delete;
    IdleOnError &operator=(const IdleOnError &) = delete;

private:
    TForm1 &m_form;
    int m_exceptions;
};

} // namespace

TForm1::TForm1(QWidget *owner)
    : TForm(owner)
    , m_design(std::make_unique<Ui::TForm1>())
{
    m_design->setupUi(this);
    Memo1 = m_design->Memo1;
    Button1 = m_design->Button1;
    Label1 = m_design->Label1;
    // A dialog border: fixed size, a title bar with a close box only, yet
    // the program's own task-bar button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    Label1->setText(QString::fromLatin1(MakerWebAddress));
    Label1->adjustSize();
    Label1->installEventFilter(this);
    connectHandler(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    Button1->setFocus();
    if (const QScreen *screen = this->screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::Button1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    IdleOnError idle(*this);
    Button1->setText(QStringLiteral("Creating..."));
    Button1->setEnabled(false);
    RebuildCatalogue(m_walk);
    showMessage(QStringLiteral("Add song finished."));
    // Departure: what the catalogue cannot hold was left out, and the
    // person is told what to rename.
    if (const QString leftOut = m_walk.leftOut().message(); !leftOut.isEmpty())
        showInformation(leftOut);
    showIdle(*this);
}

void TForm1::Label1MouseEnter(QObject *Sender)
{
    Q_UNUSED(Sender);
    QFont font = Label1->font();
    font.setUnderline(true);
    Label1->setFont(font);
}

void TForm1::Label1MouseLeave(QObject *Sender)
{
    Q_UNUSED(Sender);
    QFont font = Label1->font();
    font.setUnderline(false);
    Label1->setFont(font);
}

void TForm1::Label1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    // The shell's result is of no interest: when no browser opens the page,
    // nothing is shown.
    QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromLatin1(MakerWebAddress)));
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label1) {
        switch (event->type()) {
        case QEvent::Enter:
            Label1MouseEnter(Label1);
            break;
        case QEvent::Leave:
            Label1MouseLeave(Label1);
            break;
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && Label1->rect().contains(mouse->position().toPoint()))
                Label1Click(Label1);
            break;
        }
        default:
            break;
        }
    }
    return TForm::eventFilter(watched, event);
}
