/*
 * Builds a throwaway library in a temporary folder. The demo songs are generated into a folder of
 * the build tree, named by a hash of their table, length and frame rate, and copied from there
 * into the library's VIDEO folder. The table is parsed once and shared by all libraries of the
 * process.
 */
#include "Library.h"

#include "CatalogueLines.h"
#include "Harness.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// Fewer frames than a real video: the screen is read by colour, and the
// software-drawn display keeps up on a busy machine.
constexpr int DemoSongFramesPerSecond = 10;

// A folder of its own for each table and length, so that a changed table
// never meets songs made from the old one.
QString demoMediaFolder(const QList<DemoSong> &songs)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(Library::DemoSongSeconds) + ' ' + QByteArray::number(DemoSongFramesPerSecond));
    // The hashed text begins "60 10", then has one line a song with its fields split by bars; a
    // change to any of them, or to the order of the songs, names another folder.
    for (const DemoSong &s : songs)
        hash.addData(QStringList{s.path, s.colour.name(), QString::number(s.leftHz), QString::number(s.rightHz), s.title}
                         .join(u'|')
                         .prepend(u'\n')
                         .toUtf8());
    const QString name = QString::fromLatin1(hash.result().toHex().left(12));
    return QDir(e2eBuildDir()).filePath(QStringLiteral("e2e-media/") + name);
}

} // namespace

Library::Library()
{
    // Without a temporary folder path() is empty, and QDir would then stand for the working
    // directory, so VIDEO would land there.
    if (m_dir.isValid())
        QDir(m_dir.path()).mkpath(QStringLiteral("VIDEO"));
}

QString Library::file(const QString &relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

const QList<DemoSong> &Library::demoSongs()
{
    // Parsed on first use and kept until the process ends, which is why demoSong() can return a
    // reference. A table that cannot be read ends the test program.
    static const QList<DemoSong> songs = [] {
        QString error;
        const auto read = readDemoSongs(demoSongTable(), &error);
        if (!read)
            qFatal("%s", qPrintable(error));
        return *read;
    }();
    return songs;
}

const DemoSong &Library::demoSong(const QString &name)
{
    for (const DemoSong &s : demoSongs()) {
        if (s.name() == name)
            return s;
    }
    qFatal("no demo song %s", qPrintable(name));
}

bool Library::addDemoSongs(QString *error)
{
    return addDemoSongs({}, error);
}

bool Library::addDemoSongs(const QStringList &names, QString *error)
{
    const QString media = demoMediaFolder(demoSongs());
    if (!makeDemoSongs(demoSongs(), media, DemoSongSeconds, DemoSongFramesPerSecond, error))
        return false;
    QDirIterator it(media, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        if (!names.isEmpty() && !names.contains(QFileInfo(source).fileName()))
            continue;
        const QString target = file(QStringLiteral("VIDEO/") + QDir(media).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).absolutePath());
        // copy() refuses to overwrite, so adding the same song twice to one library fails here.
        if (!QFile::copy(source, target)) {
            if (error)
                *error = QStringLiteral("cannot copy %1 to %2").arg(source, target);
            return false;
        }
    }
    return true;
}

QStringList Library::demoCatalogue()
{
    QStringList lines;
    for (const DemoSong &s : demoSongs())
        lines << CatalogueLines::line(s.path);
    return lines;
}

bool Library::writeCatalogue(const QStringList &lines)
{
    QFile out(file(QStringLiteral("Songs.list")));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // flush() brings out write errors that buffering would otherwise hide until the file closes.
    return out.write(CatalogueLines::bytes(lines)) >= 0 && out.flush();
}

QString Library::installProgram(const QString &name)
{
    return installProgram(name, binDir());
}

QString Library::installProgram(const QString &name, const QString &fromDir)
{
    const QString target = file(name);
    // copy() would fail on a program left by an earlier call.
    QFile::remove(target);
    if (!QFile::copy(QDir(fromDir).filePath(name), target))
        return {};
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return target;
}

QString Library::binDir()
{
    return qEnvironmentVariable("CANTORA_BIN_DIR");
}
