#include "platform/Application.h"

#include "platform/Errors.h"
#include "platform/FormEvents.h"

#include <QKeyEvent>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>

namespace {

// An Exception carries its message as a QString; other exceptions offer only bytes, which are read
// in the system's local encoding.
QString messageOf(const std::exception &error)
{
    if (const auto *e = dynamic_cast<const Exception *>(&error))
        return e->message();
    return QString::fromLocal8Bit(error.what());
}

QString kindOf(const std::exception &error)
{
    if (const auto *e = dynamic_cast<const Exception *>(&error))
        return e->kind();
    return QStringLiteral("Exception");
}

// A box opens in the middle of the primary screen, where the host sits: with
// a second screen Qt would open it on the screen under the pointer, which
// may be the room's TV.
class HostBox final : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        if (const QScreen *host = QGuiApplication::primaryScreen())
            move(host->availableGeometry().center() - rect().center());
    }
};

// Every box of the program: its text may hold file names and other outside
// text, which are never markup.
int showBox(QMessageBox::Icon icon, const QString &title, const QString &text, bool onTop = false)
{
    HostBox box(icon, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    if (onTop)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec();
}

} // namespace

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // Windows other than the main window only hide when closed; the main
    // window ends the loop itself.
    setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication() = default;

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    // Qt also delivers key presses to objects that are not widgets, such as the native window; the
    // type check skips those and makes the cast below valid.
    if (event->type() == QEvent::KeyPress && receiver->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(receiver);
        if (auto *form = dynamic_cast<FormEvents *>(widget->window())) {
            auto *keyEvent = static_cast<QKeyEvent *>(event);
            // When keyDown returns true the key is used up: neither the control nor keyPress gets
            // it.
            if (form->keyDown(widget, keyEvent))
                return true;
            const bool result = QApplication::notify(receiver, event);
            form->keyPress(widget, keyEvent);
            return result;
        }
    }
    return QApplication::notify(receiver, event);
}

QString TApplication::title()
{
    // "PLAYER.v2.exe" is cut to "PLAYER" and becomes "Player".
    QString name = QFileInfo(applicationFilePath()).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

void TApplication::setProgramIcon(const QString &resourceFolder)
{
    QIcon icon;
    const QDir folder(resourceFolder);
    for (const QString &file : folder.entryList(QDir::Files))
        icon.addFile(folder.filePath(file));
    setWindowIcon(icon);
}

void TApplication::showException(const std::exception &error)
{
    // A count, not a flag: the box runs its own event loop, in which another handler can fail and
    // open a second box. It drops before the signal, so a slot finds isShowingError false once the
    // last box has closed.
    ++m_errorBoxes;
    // The player and its overlays stay on top; the box must not hide beneath them.
    showBox(QMessageBox::Critical, title(), errorBoxText(messageOf(error)), true);
    --m_errorBoxes;
    emit errorBoxClosed();
}

QWidget *TApplication::ownerForNewForm() const
{
    return m_mainWindow;
}

void TApplication::formCreated(TForm *form, QWidget *window)
{
    if (!m_mainForm) {
        m_mainForm = form;
        m_mainWindow = window;
    }
}

void TApplication::formDestroyed(TForm *form)
{
    // With the main window gone, the next one created takes its place.
    if (m_mainForm == form) {
        m_mainForm = nullptr;
        m_mainWindow = nullptr;
    }
}

void reportHandlerError(const std::exception &error) noexcept
{
    if (TApplication *app = Application())
        app->showException(error);
}

QString errorBoxText(const QString &message)
{
    // "Disk 5" gains a full stop, since "5" is 53 and "." is 46; "Failed!" stays, "!" being 33.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

int showApplicationError(const std::exception &error)
{
    QString message = messageOf(error);
    if (!message.endsWith(u'.'))
        message += u'.';
    // The three values go in together, so a "%1" within the file name is not replaced.
    const QString first = QStringLiteral("Exception %1 in module %2 at %3.")
                              .arg(kindOf(error),
                                   QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                                   QString::asprintf("%p", static_cast<const void *>(&error)));
    showBox(QMessageBox::Critical, QStringLiteral("Application Error"), first + u'\n' + message);
    return 1;
}

void showMessage(const QString &text)
{
    showBox(QMessageBox::NoIcon, TApplication::title(), text);
}

void showInformation(const QString &text)
{
    showBox(QMessageBox::Information, TApplication::title(), text);
}
