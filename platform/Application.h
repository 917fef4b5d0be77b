#pragma once

#include <QApplication>

#include <exception>
#include <new>

class TForm;

// The application object: the main window, window creation and the error box.
class TApplication final : public QApplication
{
    Q_OBJECT

public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    // Any error that an event handler lets out ends up here, in the error box.
    bool notify(QObject *receiver, QEvent *event) override;

    // The program file's name, cut at its first ".", with every character
    // after the first in lower case.
    static QString title();

    // The error box: critical icon, OK, captioned with the title.
    void showException(const std::exception &error);
    bool isShowingError() const { return m_errorBoxes > 0; }

    TForm *mainForm() const { return m_mainForm; }

    // Creates a window: its reference is set before it is built, errors of its
    // create handler go to the error box, and the first window becomes the
    // main window. Every later window is owned by the main window.
    template<class T>
    void createForm(T *&reference)
    {
        void *storage = ::operator new(sizeof(T));
        reference = static_cast<T *>(storage);
        try {
            new (storage) T(ownerForNewForm());
        } catch (...) {
            ::operator delete(storage);
            reference = nullptr;
            throw;
        }
        formCreated(reference);
    }

signals:
    // Emitted whenever an error box closes.
    void errorBoxClosed();

private:
    QWidget *ownerForNewForm() const;
    void formCreated(TForm *form);

    TForm *m_mainForm = nullptr;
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
