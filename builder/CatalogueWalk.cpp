#include "builder/CatalogueWalk.h"

#include "catalogue/CatalogueFormat.h"

#include <QByteArray>

#include <cstdint>
#include <utility>

namespace {

// Paths keep the catalogue's backslashes; the file services take "/".
QString systemPath(const QString &path)
{
    QString system = path;
    system.replace(u'\\', u'/');
    return system;
}

} // namespace

std::size_t CatalogueWalk::IdentityHash::operator()(const FileServices::FolderIdentity &id) const noexcept
{
    return std::hash<std::uint64_t>()(id.inode) ^ (std::hash<std::uint64_t>()(id.device) << 1);
}

void CatalogueWalk::restart(LineSink sink)
{
    m_sink = std::move(sink);
    m_entered.clear();
    m_leftOut.clear();
}

void CatalogueWalk::scan(const QString &P)
{
    FileServices::FolderListing listing(systemPath(P));
    if (!listing.isOpen())
        return;
    // A folder met before, along whatever path, is not walked again: links
    // would otherwise loop, or multiply the walk without end.
    FileServices::FolderIdentity id;
    if (!listing.identity(id) || !m_entered.insert(id).second)
        return;

    const QString prefix = P.endsWith(u'\\') ? P : P + u'\\';
    // A file's line is made of its name's own bytes, which the catalogue
    // holds as they are: turning each line into UTF-16 and back cost a
    // third of a rebuild's time.
    const QByteArray folder = P.toUtf8();
    FileServices::FolderEntry entry; // reused: a folder may hold thousands of files
    QByteArray line;
    while (listing.next(entry)) {
        if (entry.pathTooLong || !Catalogue::canHold(entry.name)) {
            m_leftOut.note(prefix, entry.name, entry.isFolder);
            continue;
        }
        if (entry.isFolder) {
            scan(prefix + Catalogue::fieldText(entry.name));
            continue;
        }
        line.resize(0);
        Catalogue::appendLine(line, folder, entry.name);
        m_sink(line);
    }
}
