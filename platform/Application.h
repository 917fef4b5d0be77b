#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <new>
#include <type_traits>

class TForm;

// Shows an error that a handler let out in the error box.
void reportHandlerError(const std::exception &error) noexcept;

// Runs one of the programs' handlers at a place where Qt calls into our
// code. An error that the handler lets out is shown in the error box here
// and goes no further: Qt is built without exception cleanups, so nothing
// may unwind through its frames. Returns false when the handler failed.
template<class Handler>
bool runHandler(Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (const std::exception &error) {
        reportHandlerError(error);
        return false;
    }
}

// Binds a signal to a handler run through runHandler: a member of receiver
// that takes the signal's arguments or none, or a callable that takes the
// signal's arguments or none.
template<class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection connectHandler(const Sender *sender, Signal signal, Receiver *receiver, Handler handler)
{
    // Qt may try the body with fewer arguments than the signal gives while
    // it counts them; every such try must compile.
    return QObject::connect(sender, signal, receiver, [receiver, handler](const auto &...args) -> void {
        runHandler([&] {
            if constexpr (std::is_invocable_v<Handler, Receiver *, decltype(args)...>)
                std::invoke(handler, receiver, args...);
            else if constexpr (std::is_invocable_v<Handler, Receiver *>)
                std::invoke(handler, receiver);
            else if constexpr (std::is_invocable_v<Handler, decltype(args)...>)
                std::invoke(handler, args...);
            else if constexpr (std::is_invocable_v<Handler>)
                std::invoke(handler);
        });
    });
}

// The application object: the main window, window creation and the error box.
class TApplication final : public QApplication
{
    Q_OBJECT

public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    // Routes the key events of a window and its controls through the window
    // (see FormEvents) around Qt's own delivery.
    bool notify(QObject *receiver, QEvent *event) override;

    // The program file's name, cut at its first ".", with every character
    // after the first in lower case.
    static QString title();

    // Gives every window the program's icon, drawn at each size that the
    // resource folder holds.
    void setProgramIcon(const QString &resourceFolder);

    // The error box: critical icon, OK, captioned with the title.
    void showException(const std::exception &error);
    bool isShowingError() const { return m_errorBoxes > 0; }

    TForm *mainForm() const { return m_mainForm; }
    // A window that goes away is no longer the main window or an owner.
    void formDestroyed(TForm *form);

    // Creates a window: its reference is set before it is built, errors of its
    // create handler go to the error box, and the first window becomes the
    // main window. Every later window is owned by the main window. args go
    // to the window's constructor after its owner.
    template<class T, class... Args>
    void createForm(T *&reference, const Args &...args)
    {
        void *storage = ::operator new(sizeof(T));
        reference = static_cast<T *>(storage);
        try {
            new (storage) T(ownerForNewForm(), args...);
        } catch (...) {
            ::operator delete(storage);
            reference = nullptr;
            throw;
        }
        // A failing create handler is reported, and creation goes on.
        runHandler([reference] { reference->FormCreate(); });
        formCreated(reference, reference);
    }

signals:
    // Emitted whenever an error box closes.
    void errorBoxClosed();

private:
    QWidget *ownerForNewForm() const;
    // The same window, as the window class and as its widget.
    void formCreated(TForm *form, QWidget *window);

    TForm *m_mainForm = nullptr;
    QWidget *m_mainWindow = nullptr;
    int m_errorBoxes = 0;
};

inline TApplication *Application()
{
    return qobject_cast<TApplication *>(QCoreApplication::instance());
}

// The message that the error box shows: "." appended when the code of the
// last character is above that of ".".
QString errorBoxText(const QString &message);

// The "Application Error" box for a window that could not be built.
// Returns the exit code, 1.
int showApplicationError(const std::exception &error);

// A modal message box with no icon and one OK button, titled with the title.
void showMessage(const QString &text);

// The same box with the information icon. Every box shows its text as plain
// text: file names are never markup.
void showInformation(const QString &text);

