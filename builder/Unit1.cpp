#include "builder/Unit1.h"

#include "ui_Unit1.h"

#include "catalogue/CatalogueFormat.h"
#include "platform/Application.h"
#include "platform/FileServices.h"
#include "product/Maker.h"

#include <QDesktopServices>
#include <QEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <functional>

TForm1 *Form1 = nullptr;

namespace {

// Views, not strings: the unit runs no code of its own at start-up.
constexpr QStringView CataloguePath = u".\\Songs.list";
// Where a rebuild writes, beside the catalogue in use.
constexpr QStringView NewCataloguePath = u".\\Songs.list.new";
constexpr QStringView WalkRoot = u".\\VIDEO";
// How many of the names left out a message lists.
constexpr qsizetype LeftOutShown = 10;

// Paths keep the catalogue's backslashes; the file services take "/".
QString systemPath(QStringView path)
{
    QString system = path.toString();
    system.replace(u'\\', u'/');
    return system;
}

// The catalogue that a rebuild writes, beside the one in use: deleted and
// created empty first, as the rebuild's own steps do with the catalogue.
// Only once the walk is done does it take the old one's place, in one
// step. A rebuild that fails removes it: the last good catalogue stays
// whole, and a player that starts meanwhile reads that one.
class NewCatalogue final
{
public:
    NewCatalogue()
    {
        // A missing file, or one that cannot be deleted, is no error here;
        // the creation that follows reports what matters.
        FileServices::deleteFile(path());
        if (const FileServices::SystemError err = FileServices::createEmptyFile(path())) {
            FileServices::deleteFile(path());
            FileServices::raiseInOutError(err, NewCataloguePath.toString());
        }
    }
    ~NewCatalogue()
    {
        if (!m_inPlace)
            FileServices::deleteFile(path());
    }
    NewCatalogue(const NewCatalogue &) = delete;
    NewCatalogue &operator=(const NewCatalogue &) = delete;

    void takeThePlaceOfTheOld()
    {
        if (const FileServices::SystemError err = FileServices::replaceFile(path(), systemPath(CataloguePath)))
            FileServices::raiseInOutError(err, CataloguePath.toString());
        m_inPlace = true;
    }

private:
    static QString path() { return systemPath(NewCataloguePath); }
    bool m_inPlace = false;
};

// A character that would not show, or would move the text about.
bool unprintable(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// "\x1A", "\u200B": the escape's letter, then the value in hexadecimal.
QString escape(char letter, char32_t value, int digits)
{
    const QString hex = QString::number(uint(value), 16).toUpper();
    return QStringLiteral("\\") + QLatin1Char(letter) + hex.rightJustified(digits, u'0');
}

// A name as the person can read it and find the file: bytes that are not
// UTF-8 as \xHH, unprintable characters as \r, \n, \t, \xHH or \uHHHH,
// and "\" as "\\", so that it is not taken for a folder separator.
QString shownName(QByteArrayView name)
{
    QString shown;
    qsizetype i = 0;
    while (i < name.size()) {
        const uchar lead = uchar(name[i]);
        const qsizetype length = lead < 0x80                  ? 1
                                 : lead >= 0xC2 && lead <= 0xDF ? 2
                                 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                : 0;
        if (length == 0 || i + length > name.size() || !name.sliced(i, length).isValidUtf8()) {
            shown += escape('x', lead, 2);
            ++i;
            continue;
        }
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (qsizetype k = 1; k < length; ++k)
            c = (c << 6) | (uchar(name[i + k]) & 0x3F);
        i += length;
        if (c == u'\\')
            shown += QStringLiteral("\\\\");
        else if (c == u'\r')
            shown += QStringLiteral("\\r");
        else if (c == u'\n')
            shown += QStringLiteral("\\n");
        else if (c == u'\t')
            shown += QStringLiteral("\\t");
        else if (unprintable(c))
            shown += c < 0x80 ? escape('x', c, 2) : escape('u', c, 4);
        else
            shown += QString::fromUcs4(&c, 1);
    }
    return shown;
}

// Text too long to read whole in a message: its start and its end.
QString elided(const QString &text, qsizetype longest)
{
    if (text.size() <= longest)
        return text;
    const qsizetype head = longest / 2;
    return text.left(head) + u'\u2026' + text.right(longest - head - 1);
}

// "1 file", "2 files".
QString counted(qsizetype n, const char *noun)
{
    const QString text = QString::number(n) + u' ' + QLatin1StringView(noun);
    return n == 1 ? text : text + u's';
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

// Appends a line, with its end, to the catalogue that a rebuild writes.
void appendToNewCatalogue(QByteArrayView line)
{
    // Made once: a rebuild appends a line for every file, and the appender
    // remembers where the last one ended.
    static FileServices::TextFileAppender catalogue(systemPath(NewCataloguePath));
    if (const FileServices::SystemError err = catalogue.append(line))
        FileServices::raiseInOutError(err, NewCataloguePath.toString());
}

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
    m_walk.restart();
    {
        NewCatalogue catalogue;
        ScanVideoFolder(WalkRoot.toString());
        catalogue.takeThePlaceOfTheOld();
    }
    showMessage(QStringLiteral("Add song finished."));
    // Departure: what the catalogue cannot hold was left out, and the
    // person is told what to rename.
    if (const QString leftOut = m_walk.leftOutMessage(); !leftOut.isEmpty())
        showInformation(leftOut);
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

std::size_t CatalogueWalk::IdentityHash::operator()(const FileServices::FolderIdentity &id) const noexcept
{
    return std::hash<std::uint64_t>()(id.inode) ^ (std::hash<std::uint64_t>()(id.device) << 1);
}

void CatalogueWalk::restart()
{
    m_entered.clear();
    m_leftOutFiles = 0;
    m_leftOutFolders = 0;
    m_leftOutShown.clear();
}

void CatalogueWalk::scan(const QString &P)
{
    FileServices::FolderListing listing(systemPath(P));
    if (!listing.isOpen())
        return;
    // A folder met before, along whatever path, is not walked again: links
    // would otherwise loop, or multiply the walk without end.
    FileServices::FolderIdentity id;
    if (!listing.identity(id) || !m_entered.insert(id).second)
        return;

    const QString prefix = P.endsWith(u'\\') ? P : P + u'\\';
    // A file's line is made of its name's own bytes, which the catalogue
    // holds as they are: turning each line into UTF-16 and back cost a
    // third of a rebuild's time.
    const QByteArray folder = P.toUtf8();
    FileServices::FolderEntry entry; // reused: a folder may hold thousands of files
    QByteArray line;
    while (listing.next(entry)) {
        if (entry.pathTooLong || !Catalogue::canHold(entry.name)) {
            leaveOut(prefix, entry);
            continue;
        }
        if (entry.isFolder) {
            scan(prefix + Catalogue::fieldText(entry.name));
            continue;
        }
        line.resize(0);
        Catalogue::appendLine(line, folder, entry.name);
        appendToNewCatalogue(line);
    }
}

void CatalogueWalk::leaveOut(const QString &prefix, const FileServices::FolderEntry &entry)
{
    ++(entry.isFolder ? m_leftOutFolders : m_leftOutFiles);
    if (m_leftOutShown.size() >= LeftOutShown)
        return;
    // The folders are cut shorter than the name, which the person looks for.
    QString shown = elided(prefix, 60) + elided(shownName(entry.name), 120);
    if (entry.isFolder)
        shown += u'\\';
    m_leftOutShown << shown;
}

QString CatalogueWalk::leftOutMessage() const
{
    const qsizetype total = m_leftOutFiles + m_leftOutFolders;
    if (total == 0)
        return QString();
    const QString what = m_leftOutFolders == 0 ? counted(m_leftOutFiles, "file")
                         : m_leftOutFiles == 0 ? counted(m_leftOutFolders, "folder")
                                               : counted(m_leftOutFiles, "file") + QStringLiteral(" and ")
                                                     + counted(m_leftOutFolders, "folder");
    QString text = QStringLiteral("%1 %2 left out of the song list. Songs.list cannot hold them: their names "
                                  "contain a line break, Ctrl+Z, \"\\\" or bytes that are not UTF-8, or their "
                                  "paths are too long.")
                       .arg(what, total == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    if (m_leftOutFolders > 0)
        text += QStringLiteral(" A folder is left out with all it holds.");
    text += QStringLiteral(" Rename them and create the list again.\n");
    for (const QString &shown : m_leftOutShown)
        text += u'\n' + shown;
    if (total > m_leftOutShown.size())
        text += QStringLiteral("\n\u2026 and %1 more.").arg(total - m_leftOutShown.size());
    return text;
}

void AppendCatalogLine(const QString &L)
{
    QByteArray bytes = L.toUtf8();
    bytes += "\r\n";
    appendToNewCatalogue(bytes);
}

QString RebuildCatalogue()
{
    CatalogueWalk walk;
    NewCatalogue catalogue;
    walk.scan(WalkRoot.toString());
    catalogue.takeThePlaceOfTheOld();
    return walk.leftOutMessage();
}
