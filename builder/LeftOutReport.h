#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

// What a rebuild left out because the catalogue cannot hold its name, for
// the person to rename: how many files and folders, and the first ten in
// the order of their paths, with their unprintable bytes escaped.
class LeftOutReport final
{
public:
    // Forgets what an earlier rebuild left out.
    void clear();
    // Notes a file or folder, given the path of its folder as the walk
    // built it and its name as the system holds it.
    void note(const QString &folderPath, QByteArrayView name, bool isFolder);
    // The message for the person; empty when nothing was left out.
    QString message() const;

private:
    struct Shown {
        QString path; // in full, to sort by
        QString text; // as the message shows it
    };

    qsizetype m_files = 0;
    qsizetype m_folders = 0;
    // The first of the paths so far, in order.
    QList<Shown> m_shown;
};
