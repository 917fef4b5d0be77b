#include "CatalogueLines.h"

#include <QDir>
#include <QDirIterator>
#include <QStringDecoder>

namespace CatalogueLines {

namespace {

const QString Separator = QStringLiteral("\\");
const QByteArray LineEnd = "\r\n";

// Below = the folders between VIDEO and this folder, each followed by "\".
void walkFolder(const QString &folder, const QString &below, QStringList &lines)
{
    // Unsorted: the order in which the file system lists the entries.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isDir())
            walkFolder(it.filePath(), below + it.fileName() + Separator, lines);
        else
            lines << it.fileName() + u';' + QStringLiteral(".\\VIDEO\\") + below + it.fileName();
    }
}

} // namespace

QString songPath(const QString &pathBelowVideo)
{
    return QStringLiteral(".\\VIDEO\\") + pathBelowVideo.split(u'/').join(Separator);
}

QString line(const QString &caption, const QString &pathBelowVideo)
{
    return caption + u';' + songPath(pathBelowVideo);
}

QString line(const QString &pathBelowVideo)
{
    return line(pathBelowVideo.section(u'/', -1), pathBelowVideo);
}

QByteArray bytes(const QStringList &lines)
{
    QByteArray out;
    for (const QString &text : lines)
        out += text.toUtf8() + LineEnd;
    return out;
}

QStringList split(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QStringList lines = QString(decoder(bytes)).split(QString::fromLatin1(LineEnd));
    // What follows the last CR LF: nothing, or a line cut short.
    const QString last = lines.takeLast();
    if (!last.isEmpty())
        lines << QStringLiteral("<cut line> ") + last;
    return lines;
}

QStringList walk(const QString &folder)
{
    QStringList lines;
    const QString video = QDir(folder).filePath(QStringLiteral("VIDEO"));
    if (QFileInfo(video).isDir())
        walkFolder(video, QString(), lines);
    return lines;
}

} // namespace CatalogueLines
