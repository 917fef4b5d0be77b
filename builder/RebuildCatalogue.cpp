#include "builder/RebuildCatalogue.h"

#include "builder/CatalogueWalk.h"

#include <QScopeGuard>

namespace {

// As the messages name them, and as the file services take them.
constexpr QStringView CataloguePath = u".\\Songs.list";
constexpr QStringView CatalogueSystemPath = u"./Songs.list";
constexpr QStringView NewCataloguePath = u".\\Songs.list.new";
constexpr QStringView NewCatalogueSystemPath = u"./Songs.list.new";
constexpr QStringView WalkRoot = u".\\VIDEO";

[[noreturn]] void raiseFor(FileServices::SystemError err, QStringView path)
{
    FileServices::raiseInOutError(err, path.toString());
}

} // namespace

NewCatalogue::NewCatalogue()
    : m_file(NewCatalogueSystemPath.toString())
{
    // A missing file, or one that cannot be deleted, is no error here; the
    // creation that follows reports what matters.
    FileServices::deleteFile(NewCatalogueSystemPath.toString());
    if (const FileServices::SystemError err = m_file.open()) {
        FileServices::deleteFile(NewCatalogueSystemPath.toString());
        raiseFor(err, NewCataloguePath);
    }
}

NewCatalogue::~NewCatalogue()
{
    if (!m_inPlace)
        FileServices::deleteFile(NewCatalogueSystemPath.toString());
}

void NewCatalogue::append(QByteArrayView line)
{
    if (const FileServices::SystemError err = m_file.write(line))
        raiseFor(err, NewCataloguePath);
}

void NewCatalogue::takeThePlaceOfTheOld()
{
    if (const FileServices::SystemError err = m_file.finish())
        raiseFor(err, NewCataloguePath);
    if (const FileServices::SystemError err =
            FileServices::replaceFile(NewCatalogueSystemPath.toString(), CatalogueSystemPath.toString()))
        raiseFor(err, CataloguePath);
    m_inPlace = true;
}

void RebuildCatalogue(CatalogueWalk &walk)
{
    NewCatalogue catalogue;
    walk.restart([&catalogue](QByteArrayView line) { catalogue.append(line); });
    // The sink must not outlive the catalogue, however the rebuild ends.
    const auto stop = qScopeGuard([&walk] { walk.stop(); });
    walk.scan(WalkRoot.toString());
    catalogue.takeThePlaceOfTheOld();
}

QString RebuildCatalogue()
{
    CatalogueWalk walk;
    RebuildCatalogue(walk);
    return walk.leftOut().message();
}
