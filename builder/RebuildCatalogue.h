#pragma once

#include "platform/FileServices.h"

#include <QByteArrayView>
#include <QString>

class CatalogueWalk;

// The catalogue that a rebuild writes, ".\Songs.list.new" beside the one in
// use: opened once, under an exclusive lock held until it goes, and written
// in large blocks. Only once the walk is done does it take the old one's
// place, in one step. A rebuild that fails removes it: the last good
// catalogue stays whole, and a player that starts meanwhile reads that one.
// Failures raise the input/output error for the file concerned.
class NewCatalogue final
{
public:
    // Deletes what an earlier rebuild may have left, then creates the file.
    NewCatalogue();
    // Removes the file unless it took the old one's place.
    ~NewCatalogue();
    NewCatalogue(const NewCatalogue &) = delete;
    NewCatalogue &operator=(const NewCatalogue &) = delete;

    // Adds a line, its end included, as the walk hands it over.
    void append(QByteArrayView line);
    // Puts what is written on the disk, then in the place of ".\Songs.list".
    void takeThePlaceOfTheOld();

private:
    FileServices::BlockFileWriter m_file;
    bool m_inPlace = false;
};

// The rebuild without its window, button or messages: walks ".\VIDEO" with
// the walk into a new catalogue, which then takes the place of
// ".\Songs.list". What was left out is the walk's report.
void RebuildCatalogue(CatalogueWalk &walk);

// The same with a walk of its own; returns what was left out, as
// LeftOutReport::message gives it.
QString RebuildCatalogue();
