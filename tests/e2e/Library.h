#pragma once

#include "DemoSongs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A fresh library folder as a user keeps one: a VIDEO folder, Songs.list and
// the programs copied in, so that the program folder is the library too.
class Library final
{
public:
    Library();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const;

    // The demo library's songs (tests/support/demo-songs.txt), as the suite plays
    // them: a minute long, so that a song still plays when the checks
    // after it are done.
    static const QList<DemoSong> &demoSongs();
    static const DemoSong &demoSong(const QString &name);
    static constexpr int DemoSongSeconds = 60;
    // Copies the demo songs into VIDEO. They are made once per build tree
    // and table, and kept between runs.
    bool addDemoSongs(QString *error);
    // Only the songs of these names (DemoSong::name()).
    bool addDemoSongs(const QStringList &names, QString *error);
    // The catalogue lines that name the demo songs, in the table's order.
    static QStringList demoCatalogue();

    // Writes Songs.list with these lines, each ended by CR LF.
    bool writeCatalogue(const QStringList &lines);
    // Copies a built program into the folder and returns its path there;
    // by default from binDir().
    QString installProgram(const QString &name);
    QString installProgram(const QString &name, const QString &fromDir);

    // Where the programs were built (CANTORA_BIN_DIR).
    static QString binDir();

private:
    QTemporaryDir m_dir;
};
