#include "Unit1.h"

#include "ui_Unit1.h"

#include "Application.h"
#include "Errors.h"
#include "Maker.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

TForm1 *Form1 = nullptr;

namespace {

// Views, not strings: the unit runs no code of its own at start-up.
constexpr QStringView CataloguePath = u".\\Songs.list";
constexpr QStringView WalkRoot = u".\\VIDEO";

[[noreturn]] void raiseInOutError(int err, QStringView fileName)
{
    throw EInOutError::fromErrno(err, fileName.toString());
}

// The system calls below are POSIX; each sits in a small helper so that a
// Win32 version can take its place.

// Paths keep the catalogue's backslashes; the system wants slashes.
QByteArray nativePath(QStringView path)
{
    QString native = path.toString();
    native.replace(u'\\', u'/');
    return QFile::encodeName(native);
}

// Closes a descriptor that an error leaves open; the normal path closes it
// itself and checks the result.
class OpenFile final
{
public:
    explicit OpenFile(int fd)
        : m_fd(fd)
    {
    }
    ~OpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    int fd() const { return m_fd; }
    // Closes now; returns false with errno set when the close fails.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

void deleteFile(QStringView path)
{
    ::unlink(nativePath(path).constData());
}

void createEmptyFile(QStringView path)
{
    OpenFile file(::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.fd() < 0)
        raiseInOutError(errno, path);
    if (!file.close())
        raiseInOutError(errno, path);
}

// Opening for appending reads the tail back (for the Ctrl+Z cut), so the
// file is opened for reading too; it must already exist. The path is the
// system's form of the catalogue's; errors name the catalogue's own.
int openForAppend(const QByteArray &nativeFile, QStringView path)
{
    const int fd = ::open(nativeFile.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        raiseInOutError(errno, path);
    // A write is not atomic for readers on every file system: Cantora takes
    // a shared lock while it reads, so it never sees half a line. The lock
    // goes with the close.
    ::flock(fd, LOCK_EX);
    return fd;
}

// The size that the catalogue had after this program's last line. A rebuild
// appends a line per file, and each append must find the file's end and its
// last 128 bytes: while the file keeps that size, one read from 128 bytes
// before it finds both. The hint is checked on every use, so a file changed
// by anyone else is still read the long way. Zero-initialised: no start-up code.
off_t catalogueSizeHint = 0;

// Cuts the file at the first Ctrl+Z among its last 128 bytes; returns the
// size that the appended line starts at.
off_t cutAtEndOfFileMark(int fd, QStringView path)
{
    constexpr off_t TailSize = 128;
    char buffer[2 * TailSize];
    const off_t from = catalogueSizeHint > TailSize ? catalogueSizeHint - TailSize : 0;
    ssize_t got = ::pread(fd, buffer, sizeof buffer, from);
    if (got < 0)
        raiseInOutError(errno, path);
    // A short read ends at the file's end. It holds the whole tail when it
    // started at the file's start or read at least the tail's length.
    off_t size = 0;
    off_t tailStart = 0;
    const char *tail = buffer;
    if (got < ssize_t(sizeof buffer) && (from == 0 || got >= TailSize)) {
        size = from + got;
        tailStart = size > TailSize ? size - TailSize : 0;
        tail = buffer + (tailStart - from);
        got = ssize_t(size - tailStart);
    } else {
        struct stat info;
        if (::fstat(fd, &info) != 0)
            raiseInOutError(errno, path);
        size = info.st_size;
        tailStart = size > TailSize ? size - TailSize : 0;
        got = ::pread(fd, buffer, size_t(size - tailStart), tailStart);
        if (got < 0)
            raiseInOutError(errno, path);
    }
    const void *mark = std::memchr(tail, 26, size_t(got));
    if (!mark)
        return size;
    const off_t cut = tailStart + (static_cast<const char *>(mark) - tail);
    if (::ftruncate(fd, cut) != 0)
        raiseInOutError(errno, path);
    return cut;
}

// One write, so that a reader never sees part of a line; a write that fails
// half-way is taken back.
void writeWhole(int fd, const QByteArray &bytes, off_t oldSize, QStringView path)
{
    const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    if (written == bytes.size())
        return;
    // A short write sets no errno; on a regular file it means the disk is full.
    const int err = written < 0 ? errno : ENOSPC;
    if (written > 0 && ::ftruncate(fd, oldSize) != 0) {
        // The write's failure is the one to report.
    }
    raiseInOutError(err, path);
}

// Closes the folder listing however the walk leaves this level.
class FolderListing final
{
public:
    explicit FolderListing(const QByteArray &nativeFolder)
        : m_dir(::opendir(nativeFolder.constData()))
    {
    }
    ~FolderListing()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    FolderListing(const FolderListing &) = delete;
    FolderListing &operator=(const FolderListing &) = delete;

    bool isOpen() const { return m_dir != nullptr; }
    // The identity of the folder itself, whatever link led to it.
    bool identity(std::uint64_t &device, std::uint64_t &inode) const
    {
        struct stat info;
        if (::fstat(::dirfd(m_dir), &info) != 0)
            return false;
        device = std::uint64_t(info.st_dev);
        inode = std::uint64_t(info.st_ino);
        return true;
    }
    // The next entry, in the order the file system gives them; nullptr when
    // the listing ends, for whatever reason.
    const dirent *next() { return ::readdir(m_dir); }

private:
    DIR *m_dir;
};

// Whether an entry is a folder, following links: the walk goes through a
// link to a folder as through the folder itself.
bool isFolder(const dirent &entry, const QByteArray &nativeFolder)
{
    if (entry.d_type == DT_DIR)
        return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat info;
    const QByteArray path = nativeFolder + '/' + entry.d_name;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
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
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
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
    RebuildCatalogue(*this);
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
    const QByteArray nativeFolder = nativePath(P);
    FolderListing listing(nativeFolder);
    if (!listing.isOpen())
        return;
    FolderId id{};
    if (!listing.identity(id.device, id.inode))
        return;
    // A link back to a folder that is open higher up would loop for ever.
    if (std::find(m_openFolders.begin(), m_openFolders.end(), id) != m_openFolders.end())
        return;
    ChainLink link(m_openFolders, id);

    const QString prefix = P.endsWith(u'\\') ? P : P + u'\\';
    QString line; // reused: a folder may hold thousands of files
    while (const dirent *entry = listing.next()) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!isFolder(*entry, nativeFolder)) {
            line.resize(0);
            line += name;
            line += u';';
            line += P;
            line += u'\\';
            line += name;
            AppendCatalogLine(line);
            continue;
        }
        if (name == u"." || name == u"..")
            continue;
        ScanVideoFolder(prefix + name);
    }
}

void AppendCatalogLine(const QString &L)
{
    // Converted once: a rebuild appends a line for every file.
    static const QByteArray nativeFile = nativePath(CataloguePath);
    OpenFile file(openForAppend(nativeFile, CataloguePath));
    const off_t size = cutAtEndOfFileMark(file.fd(), CataloguePath);
    QByteArray bytes = L.toUtf8();
    bytes += "\r\n";
    writeWhole(file.fd(), bytes, size, CataloguePath);
    catalogueSizeHint = size + off_t(bytes.size());
    if (!file.close())
        raiseInOutError(errno, CataloguePath);
}

void RebuildCatalogue(TForm1 &Form)
{
    // A missing catalogue, or one that cannot be deleted, is no error here;
    // the creation that follows reports what matters.
    deleteFile(CataloguePath);
    createEmptyFile(CataloguePath);
    Form.ScanVideoFolder(WalkRoot.toString());
}
