/*
 * Turns catalogue song paths into file URLs.
 */
#include "player/windows/MediaAddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString MediaAddress(const QString &songPath)
{
    QString relative = songPath;
    relative.replace(u'\\', u'/');
    // Prefixing the folder before cleaning keeps "/x.avi" below it: "folder//x.avi" becomes
    // "folder/x.avi".
    const QString path = QDir::cleanPath(ProgramFolder() + u'/' + relative);
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}
