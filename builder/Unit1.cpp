#include "builder/Unit1.h"

#include "ui_Unit1.h"

#include "platform/Application.h"
#include "platform/FileServices.h"
#include "product/Maker.h"

#include <QDesktopServices>
#include <QEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <exception>

TForm1 *Form1 = nullptr;

namespace {

// Views, not strings: the unit runs no code of its own at start-up.
constexpr QStringView CataloguePath = u".\\Songs.list";
constexpr QStringView WalkRoot = u".\\VIDEO";

// Paths keep the catalogue's backslashes; the file services take "/".
QString systemPath(QStringView path)
{
    QString system = path.toString();
    system.replace(u'\\', u'/');
    return system;
}

// The start of a rebuild: the old catalogue goes and an empty one takes its
// place. A missing catalogue, or one that cannot be deleted, is no error
// here; the creation that follows reports what matters.
void startCatalogue()
{
    const QString path = systemPath(CataloguePath);
    FileServices::deleteFile(path);
    if (const FileServices::SystemError err = FileServices::createEmptyFile(path))
        FileServices::raiseInOutError(err, CataloguePath.toString());
}

// Pops the folder off the walk's chain however its level is left.
template<class Stack>
class ChainLink final
{
public:
    ChainLink(Stack &stack, typename Stack::value_type id)
        : m_stack(stack)
    {
        m_stack.push_back(id);
    }
    ~ChainLink() { m_stack.pop_back(); }
    ChainLink(const ChainLink &) = delete;
    ChainLink &operator=(const ChainLink &) = delete;

private:
    Stack &m_stack;
};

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
        if (std::uncaught_exceptions() > m_exceptions) {
            m_form.Button1->setText(QStringLiteral("Create Video List"));
            m_form.Button1->setEnabled(true);
        }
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
    startCatalogue();
    ScanVideoFolder(WalkRoot.toString());
    showMessage(QStringLiteral("Add song finished."));
    Button1->setText(QStringLiteral("Create Video List"));
    Button1->setEnabled(true);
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

void TForm1::ScanVideoFolder(const QString &P)
{
    m_walk.scan(P);
}

void CatalogueWalk::scan(const QString &P)
{
    FileServices::FolderListing listing(systemPath(P));
    if (!listing.isOpen())
        return;
    FileServices::FolderIdentity id;
    if (!listing.identity(id))
        return;
    // A link back to a folder that is open higher up would loop for ever.
    if (std::find(m_openFolders.begin(), m_openFolders.end(), id) != m_openFolders.end())
        return;
    ChainLink link(m_openFolders, id);

    const QString prefix = P.endsWith(u'\\') ? P : P + u'\\';
    QString name;
    bool isFolder = false;
    QString line; // reused: a folder may hold thousands of files
    while (listing.next(name, isFolder)) {
        if (isFolder) {
            scan(prefix + name);
            continue;
        }
        line.resize(0);
        line += name;
        line += u';';
        line += P;
        line += u'\\';
        line += name;
        AppendCatalogLine(line);
    }
}

void AppendCatalogLine(const QString &L)
{
    // Made once: a rebuild appends a line for every file, and the appender
    // remembers where the last one ended.
    static FileServices::TextFileAppender catalogue(systemPath(CataloguePath));
    QByteArray bytes = L.toUtf8();
    bytes += "\r\n";
    if (const FileServices::SystemError err = catalogue.append(bytes))
        FileServices::raiseInOutError(err, CataloguePath.toString());
}

void RebuildCatalogue()
{
    startCatalogue();
    CatalogueWalk().scan(WalkRoot.toString());
}
