#pragma once

#include "Desktop.h"
#include "Library.h"
#include "Person.h"
#include "ProbeLog.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The base of each real-display program's test object: what they all set
// up and end alike. The private desktop, a fresh library with Cantora
// installed in it, and a person at it; each step answers nothing, or what
// went wrong (see Verify.h). Its cleanup() and cleanupTestCase() do for a
// program with nothing more to end; one with more defines its own, which
// calls these.
class RealDisplayTest : public QObject
{
    Q_OBJECT

public:
    // The desktop's colour, which no window of ours uses.
    static inline const QColor Desk{0xB0, 0xC4, 0xDE};

protected:
    // The private desktop with a US keyboard, its background painted when
    // a colour is given.
    QString startDesktop(const Desktop::Options &options, const std::optional<QColor> &background = Desk);
    // A fresh library in place of any earlier one, which fill then fills.
    QString makeLibrary(const std::function<QString(Library &)> &fill = {});
    // Cantora copied into the library, and a person at it.
    QString installCantora();
    // The demo songs copied into a library, with their catalogue when asked.
    static QString addDemoSongs(Library &library, bool withCatalogue = false);

    Desktop &desktop() const { return *m_desktop; }
    Library &library() const { return *m_library; }
    Person &person() const { return *m_person; }
    bool hasDesktop() const { return m_desktop != nullptr; }
    bool hasLibrary() const { return m_library != nullptr; }
    bool hasPerson() const { return m_person != nullptr; }
    // A probe's log in the desktop's scratch folder, the same file for
    // every call with that name.
    ProbeLog probeLog(const QString &name) const;

protected slots:
    // Keeps a failed test's report, and ends what it started.
    void cleanup();
    // Ends the person, the desktop, then the library.
    void cleanupTestCase();

private:
    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Person> m_person;
};
