/*
 * Builds what a real-display test runs in, and takes it down again. The order matters:
 * startDesktop() and makeLibrary() both come before installCantora(), which dereferences the
 * desktop and the library they made. Each step returns an empty string on success, so a caller can
 * stop at the first text it gets.
 */
#include "RealDisplayTest.h"

#include <QDir>
#include <QTest>

QString RealDisplayTest::startDesktop(const Desktop::Options &options, const std::optional<QColor> &background)
{
    // The object is kept even when a later step here fails, so hasDesktop() can be true for a
    // desktop that never became ready.
    m_desktop = std::make_unique<Desktop>(options);
    if (!m_desktop->isReady())
        return m_desktop->failure();
    if (!m_desktop->setKeyboardLayout(QStringLiteral("us")))
        return QStringLiteral("cannot set a US keyboard");
    if (background && !m_desktop->setBackground(*background))
        return QStringLiteral("cannot paint the desktop %1").arg(background->name());
    return {};
}

QString RealDisplayTest::makeLibrary(const std::function<QString(Library &)> &fill)
{
    // The person was made with the old library's path, so it goes before that library does;
    // installCantora() has to run again afterwards.
    m_person.reset();
    m_library = std::make_unique<Library>();
    if (!m_library->isValid())
        return QStringLiteral("cannot make the library's folder");
    return fill ? fill(*m_library) : QString();
}

QString RealDisplayTest::installCantora()
{
    if (Library::binDir().isEmpty())
        return QStringLiteral("CANTORA_BIN_DIR is not set; run through ctest");
    const QString cantora = m_library->installProgram(QStringLiteral("Cantora"));
    if (cantora.isEmpty())
        return QStringLiteral("cannot copy Cantora into the library");
    m_person = std::make_unique<Person>(*m_desktop, m_library->path(), cantora);
    return {};
}

QString RealDisplayTest::addDemoSongs(Library &library, bool withCatalogue)
{
    QString error;
    if (!library.addDemoSongs(&error))
        return error.isEmpty() ? QStringLiteral("cannot add the demo songs") : error;
    if (withCatalogue && !library.writeCatalogue(Library::demoCatalogue()))
        return QStringLiteral("cannot write the demo songs' catalogue");
    return {};
}

ProbeLog RealDisplayTest::probeLog(const QString &name) const
{
    return ProbeLog(QDir(m_desktop->scratchDir()).filePath(name + QStringLiteral(".probe.jsonl")));
}

void RealDisplayTest::cleanup()
{
    if (!m_desktop)
        return;
    // The report is taken before stopAll(), while the programs it describes can still be running.
    if (QTest::currentTestFailed())
        m_desktop->saveFailure(QString::fromLatin1(QTest::currentTestFunction()));
    m_desktop->stopAll();
}

void RealDisplayTest::cleanupTestCase()
{
    m_person.reset();
    m_desktop.reset();
    m_library.reset();
}
