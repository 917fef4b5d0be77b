#pragma once

#include "platform/Application.h"

#include <QEvent>
#include <QStringList>
#include <QTest>
#include <QTimer>

// Qt Test's main, with our application object, so that errors reach the
// error box as they do in the programs.
#define CANTORA_TEST_MAIN(TestObject)                      \
    int main(int argc, char *argv[])                       \
    {                                                      \
        TApplication app(argc, argv);                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);           \
        TestObject tc;                                     \
        QTEST_SET_MAIN_SOURCE_PATH                         \
        return QTest::qExec(&tc, argc, argv);              \
    }

// Whether this test program runs under AddressSanitizer (the sanitizer
// stage). A test that waits out one of the night's real time bounds runs in
// the plain build only: there it proves the bound, and the sanitizer stage
// would only wait it out a second time.
constexpr bool underSanitizers()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// Answers every modal message box that opens while it lives, as a user
// pressing OK would, and keeps their texts and titles.
class MessageBoxWatcher final : public QObject
{
    Q_OBJECT

public:
    MessageBoxWatcher();

    QStringList texts;
    QStringList titles;
    // Per box: whether its label reads the text as markup.
    QList<bool> asMarkup;

private:
    void poll();
    QTimer m_timer;
};

// A folder that is removed again at the end of the test, made the current
// directory while it lives.
class TemporaryCurrentDir final
{
public:
    TemporaryCurrentDir();
    ~TemporaryCurrentDir();
    QString path() const { return m_path; }
    // Writes bytes to a file below the folder, making folders on the way.
    void write(const QString &relative, const QByteArray &bytes) const;
    QByteArray read(const QString &relative) const;

private:
    QString m_path;
    QString m_previous;
};

// A letter's physical key as the system names it in its key events:
// Windows by the virtual-key code, the same under a Thai layout; X11 by the
// key code.
#ifdef Q_OS_WIN
constexpr quint32 physicalKeyK = 'K';
constexpr quint32 physicalKeyS = 'S';
#else
constexpr quint32 physicalKeyK = 45;
constexpr quint32 physicalKeyS = 39;
#endif

// Sends a key event as the system's would carry it; physicalKey is 0 for none.
void sendKey(QWidget *to, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false,
             quint32 physicalKey = 0, const QString &text = QString());
