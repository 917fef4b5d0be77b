#include "player/media/KaraokePair.h"

#include "player/midi/MidiAddress.h"

#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <utility>

namespace KaraokePair {

namespace {

const QString GraphicsSuffix = QStringLiteral("cdg");
// The sound of a pair, in the order looked for.
const QStringList SoundSuffixes = {QStringLiteral("mp3"), QStringLiteral("ogg"), QStringLiteral("m4a"),
                                   QStringLiteral("flac"), QStringLiteral("wav")};
const QString ArchiveSuffix = QStringLiteral("zip");

bool isSoundSuffix(const QString &suffix)
{
    return SoundSuffixes.contains(suffix, Qt::CaseInsensitive);
}

bool isGraphicsSuffix(const QString &suffix)
{
    return suffix.compare(GraphicsSuffix, Qt::CaseInsensitive) == 0;
}

// The name up to its last ".", and what follows it.
std::pair<QString, QString> splitSuffix(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype slash = name.lastIndexOf(u'/');
    if (dot <= slash + 1)
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

// The file beside path with the same name and one of these suffixes, in
// lower or upper case as a library's files come, or empty.
QString sibling(const QString &path, const QStringList &suffixes)
{
    const QString stem = splitSuffix(path).first;
    for (const QString &suffix : suffixes) {
        for (const QString &spelling : {suffix, suffix.toUpper()}) {
            const QString candidate = stem + u'.' + spelling;
            if (QFileInfo(candidate).isFile())
                return candidate;
        }
    }
    return {};
}

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// mpv's address of a file inside an archive: the archive's path with "%"
// escapes (mpv undoes them, and a bare "|" would end it), then "|/" and
// the entry's name as the archive holds it.
QString archiveUrl(const QString &archive, const QString &entry)
{
    return QStringLiteral("archive://") + QString::fromLatin1(QUrl::toPercentEncoding(archive, "/")) +
           QStringLiteral("|/") + entry;
}

bool within(const ZipEntry &entry, qint64 bound)
{
    return entry.size >= 0 && entry.size <= bound;
}

} // namespace

ZipPair zipPair(const QList<ZipEntry> &entries)
{
    QList<const ZipEntry *> graphics, sounds;
    for (const ZipEntry &entry : entries) {
        const QString suffix = splitSuffix(entry.name).second;
        if (isGraphicsSuffix(suffix))
            graphics.append(&entry);
        else if (isSoundSuffix(suffix))
            sounds.append(&entry);
    }
    const auto checked = [](const ZipEntry *picture, const ZipEntry *sound) {
        if (!within(*picture, MaxGraphicsSize) || !within(*sound, MaxSoundSize))
            return ZipPair{};
        return ZipPair{picture->name, sound->name};
    };
    for (const ZipEntry *picture : graphics) {
        const QString stem = splitSuffix(picture->name).first;
        for (const QString &suffix : SoundSuffixes) {
            for (const ZipEntry *sound : sounds) {
                const auto [soundStem, soundSuffix] = splitSuffix(sound->name);
                if (soundStem.compare(stem, Qt::CaseInsensitive) == 0 &&
                    soundSuffix.compare(suffix, Qt::CaseInsensitive) == 0)
                    return checked(picture, sound);
            }
        }
    }
    if (graphics.size() == 1 && sounds.size() == 1)
        return checked(graphics.front(), sounds.front());
    return {};
}

Media media(const QString &address)
{
    const QUrl url(address);
    if (!url.isLocalFile())
        return {address, {}};
    const QString path = url.toLocalFile();
    // mpv cannot play MIDI: its sound comes from our synthesiser's stream.
    if (MidiAddress::isMidiFile(path))
        return {MidiAddress::streamUrl(path), {}};
    const QString suffix = splitSuffix(path).second;
    if (isGraphicsSuffix(suffix)) {
        const QString sound = sibling(path, SoundSuffixes);
        return {address, sound.isEmpty() ? QString() : fileUrl(sound)};
    }
    if (isSoundSuffix(suffix)) {
        const QString graphics = sibling(path, {GraphicsSuffix});
        if (!graphics.isEmpty())
            return {fileUrl(graphics), address};
        return {address, {}};
    }
    if (suffix.compare(ArchiveSuffix, Qt::CaseInsensitive) == 0) {
        const ZipPair pair = zipPair(ZipListing::entries(path));
        if (!pair.graphics.isEmpty())
            return {archiveUrl(path, pair.graphics), archiveUrl(path, pair.sound)};
        return {address, {}, true};
    }
    return {address, {}};
}

} // namespace KaraokePair
