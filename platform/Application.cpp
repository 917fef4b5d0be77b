#include "Application.h"

#include "Errors.h"
#include "TForm.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMessageBox>

namespace {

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
    try {
        if (receiver->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(receiver);
            switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::Paint:
                if (auto *form = qobject_cast<TForm *>(widget->window())) {
                    if (event->type() == QEvent::Paint) {
                        form->contentChanged();
                    } else {
                        auto *keyEvent = static_cast<QKeyEvent *>(event);
                        if (!form->keyDown(widget, keyEvent))
                            return true;
                        const bool result = QApplication::notify(receiver, event);
                        form->keyPress(widget, keyEvent);
                        return result;
                    }
                }
                break;
            default:
                break;
            }
        }
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        // A close whose handler failed does not go ahead.
        if (event->type() == QEvent::Close)
            event->ignore();
        showException(error);
        return true;
    }
}

QString TApplication::title()
{
    QString name = QFileInfo(applicationFilePath()).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

void TApplication::showException(const std::exception &error)
{
    ++m_errorBoxes;
    QMessageBox box(QMessageBox::Critical, title(), errorBoxText(messageOf(error)), QMessageBox::Ok);
    // The player and its overlays stay on top; the box must not hide beneath them.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    --m_errorBoxes;
    emit errorBoxClosed();
}

QWidget *TApplication::ownerForNewForm() const
{
    return m_mainForm;
}

void TApplication::formCreated(TForm *form)
{
    try {
        form->FormCreate();
    } catch (const std::exception &error) {
        // A failing create handler is reported and creation goes on.
        showException(error);
    }
    if (!m_mainForm)
        m_mainForm = form;
}

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

int showApplicationError(const std::exception &error)
{
    QString message = messageOf(error);
    if (!message.endsWith(u'.'))
        message += u'.';
    const QString first = QStringLiteral("Exception %1 in module %2 at %3.")
                              .arg(kindOf(error),
                                   QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                                   QString::asprintf("%p", static_cast<const void *>(&error)));
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                    first + u'\n' + message, QMessageBox::Ok);
    box.exec();
    return 1;
}

void showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, TApplication::title(), text, QMessageBox::Ok);
    box.exec();
}
