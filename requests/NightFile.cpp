/*
 * Converts a night to JSON and back, and reads and writes it as a file. Reading goes from read()
 * to fromBytes(), which checks size, format and version before any other field, then every row,
 * then the secrets across rows; a single failure discards the whole night. A Reader carries that
 * failure along, so fields can be read in a run and checked afterwards. comesBack() is the shared
 * rule for which rows matter after a restart, used both in checking the secrets and in
 * comingBack().
 */
#include "requests/NightFile.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>
#include <QSet>

#include <limits>

namespace Requests::NightFile {

namespace {

// Request numbers as the API bounds them; phone numbers as exact in JSON.
constexpr qint64 MostRequest = qint64(1) << 40;
// JSON numbers are often held as doubles, which are exact for whole numbers up to 2^53. The save
// time has the same bound.
constexpr qint64 MostPhone = qint64(1) << 53;
constexpr qint64 MostSecretChars = 64;
// Allows for a clock set back slightly between the save and the restart.
constexpr qint64 AheadMs = 60 * 1000;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// The one way a field is read: it fails the whole file when it is missing
// or of another type, so that nothing half-read is restored.
class Reader
{
public:
    explicit Reader(QString *why)
        : m_why(why)
    {
    }

    bool failed() const { return m_failed; }

    bool fail(const QString &reason)
    {
        // Only the first reason is kept, as later failures may merely follow from it. The caller
        // may pass no string at all.
        if (!m_failed && m_why)
            *m_why = reason;
        m_failed = true;
        return false;
    }

    // Returns the number even when it failed, so the caller must look at failed() before relying
    // on it.
    qint64 whole(const QJsonObject &object, const char *name, qint64 least, qint64 most)
    {
        const QJsonValue value = object.value(key(name));
        // The default lies just below the range, so a missing value or a fraction fails the range
        // test: with least 0, 1.5 reads as -1.
        const qint64 number = value.toInteger(least - 1);
        if (!value.isDouble() || number < least || number > most)
            fail(QStringLiteral("\"%1\" is not a whole number from %2 to %3").arg(key(name)).arg(least).arg(most));
        return number;
    }

    bool flag(const QJsonObject &object, const char *name)
    {
        const QJsonValue value = object.value(key(name));
        if (!value.isBool())
            fail(QStringLiteral("\"%1\" is not true or false").arg(key(name)));
        return value.toBool();
    }

    QString text(const QJsonObject &object, const char *name)
    {
        const QJsonValue value = object.value(key(name));
        // Whole characters only: a lone surrogate would not survive a save.
        if (!value.isString() || value.toString().size() > MostTextChars || !value.toString().isValidUtf16())
            fail(QStringLiteral("\"%1\" is not a text of %2 characters at most").arg(key(name)).arg(MostTextChars));
        return value.toString();
    }

    // Base64url, as the key and the secrets are made.
    QByteArray token(const QJsonObject &object, const char *name, qint64 least)
    {
        // An empty value passes when least is 0, as for songs without a secret.
        const QByteArray value = text(object, name).toLatin1();
        bool ok = value.size() >= least && value.size() <= MostSecretChars;
        for (const char c : value)
            ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_');
        if (!ok)
            fail(QStringLiteral("\"%1\" is not a secret").arg(key(name)));
        return value;
    }

private:
    QString *m_why;
    bool m_failed = false;
};

} // namespace

// With lastStarted 2 and playing, row 2 comes back, rows 0 and 1 do not, and from row 3 on those
// not yet started do. When nothing plays, row 2 stays behind as well. The row must be below
// songs.size(), as it is not checked here.
bool comesBack(const Night &night, int row)
{
    return (night.playing && row == night.lastStarted) || (row > night.lastStarted && !night.songs[size_t(row)].started);
}

// Applies none of the bounds that fromBytes() checks, so a night beyond them is written but will
// not load again.
QByteArray toBytes(const Night &night)
{
    QJsonArray songs;
    for (const NightSong &song : night.songs) {
        songs.append(QJsonObject{{key("name"), song.name},
                                 {key("path"), song.path},
                                 {key("singer"), song.singer},
                                 {key("request"), song.request},
                                 {key("phone"), qint64(song.phone)},
                                 {key("secret"), QString::fromLatin1(song.secret)},
                                 {key("started"), song.started}});
    }
    const QJsonObject file{{key("format"), key(Format)},
                           {key("version"), Version},
                           {key("saved"), night.savedMs},
                           {key("key"), QString::fromLatin1(night.key)},
                           {key("lastRequest"), night.lastRequest},
                           {key("lastStarted"), night.lastStarted},
                           {key("playing"), night.playing},
                           {key("songs"), songs}};
    return QJsonDocument(file).toJson(QJsonDocument::Indented);
}

std::optional<Night> fromBytes(QByteArrayView bytes, QString *why)
{
    Reader read(why);
    // Checked before parsing, so that an oversized file costs no JSON work.
    if (bytes.size() > MostBytes) {
        read.fail(QStringLiteral("the file is larger than %1 bytes").arg(MostBytes));
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (!document.isObject()) {
        read.fail(QStringLiteral("not a JSON object: ") + error.errorString());
        return std::nullopt;
    }
    const QJsonObject file = document.object();
    // A missing format reads as an empty string and is refused here as well.
    if (file.value(key("format")).toString() != key(Format)) {
        read.fail(QStringLiteral("not a night's file (its format is not \"%1\")").arg(key(Format)));
        return std::nullopt;
    }
    // The version is settled before the other fields, so a file of another version is reported as
    // such and not as one with bad fields.
    const qint64 version = read.whole(file, "version", 1, std::numeric_limits<int>::max());
    if (read.failed())
        return std::nullopt;
    if (version != Version) {
        read.fail(QStringLiteral("version %1, and this program reads version %2").arg(version).arg(Version));
        return std::nullopt;
    }

    Night night;
    night.savedMs = read.whole(file, "saved", 0, MostPhone);
    night.key = read.token(file, "key", 16);
    // Must be read before the songs, as it is the upper bound for each song's request number.
    night.lastRequest = read.whole(file, "lastRequest", 0, MostRequest);
    const QJsonValue songs = file.value(key("songs"));
    if (!songs.isArray())
        read.fail(QStringLiteral("\"songs\" is not a list"));
    const QJsonArray rows = songs.toArray();
    if (rows.size() > MostSongs)
        read.fail(QStringLiteral("more than %1 songs").arg(MostSongs));
    // The highest valid row is one less than the count, so an empty list allows only -1.
    night.lastStarted = int(read.whole(file, "lastStarted", -1, qint64(rows.size()) - 1));
    night.playing = read.flag(file, "playing");
    // Leaves before the rows are touched, so the reserve below never exceeds MostSongs.
    if (read.failed())
        return std::nullopt;
    if (night.playing && night.lastStarted < 0)
        read.fail(QStringLiteral("playing, but no song has started"));

    night.songs.reserve(size_t(rows.size()));
    QSet<qint64> requests;
    // Stops at the first row that fails; that row may still be added, but the night is discarded
    // after the loop.
    for (qsizetype i = 0; i < rows.size() && !read.failed(); ++i) {
        if (!rows[i].isObject()) {
            read.fail(QStringLiteral("song %1 is not an object").arg(i));
            break;
        }
        const QJsonObject row = rows[i].toObject();
        NightSong song;
        song.name = read.text(row, "name");
        song.path = read.text(row, "path");
        song.singer = read.text(row, "singer");
        song.request = read.whole(row, "request", 0, night.lastRequest);
        song.phone = quint64(read.whole(row, "phone", 0, MostPhone));
        song.secret = read.token(row, "secret", 0);
        song.started = read.flag(row, "started");
        // A guest's song names its request and phone; the keyboard's neither.
        if ((song.request == 0) != (song.phone == 0))
            read.fail(QStringLiteral("song %1 has a request without a phone, or a phone without a request").arg(i));
        // Keyboard songs all share request 0, so they are exempt from the test for duplicates.
        if (song.request != 0 && requests.contains(song.request))
            read.fail(QStringLiteral("request %1 is there twice").arg(song.request));
        if (song.request != 0)
            requests.insert(song.request);
        night.songs.push_back(std::move(song));
    }
    if (read.failed())
        return std::nullopt;

    // Each phone that comes back has one secret.
    QHash<quint64, QByteArray> secrets;
    // A second pass, because comesBack() looks up rows in the finished list.
    for (int i = 0; i < int(night.songs.size()); ++i) {
        const NightSong &song = night.songs[size_t(i)];
        // Songs that are over may have lost their secret, so only those coming back are held to
        // this rule.
        if (song.phone == 0 || !comesBack(night, i))
            continue;
        if (song.secret.isEmpty())
            read.fail(QStringLiteral("song %1 waits without its phone's secret").arg(i));
        // Two waiting songs of phone 7 must carry the same secret; otherwise the phone's cookie
        // could match only one of them.
        const auto known = secrets.constFind(song.phone);
        if (known != secrets.cend() && *known != song.secret)
            read.fail(QStringLiteral("phone %1 has two secrets").arg(song.phone));
        secrets.insert(song.phone, song.secret);
    }
    if (read.failed())
        return std::nullopt;
    return night;
}

// Both ends count: a night saved exactly 12 hours ago still comes back, as does one stamped
// exactly 60000 ms ahead.
bool isRecent(const Night &night, qint64 nowMs)
{
    const qint64 age = nowMs - night.savedMs;
    return age >= -AheadMs && age <= KeptMs;
}

// From a finished row 0, a playing row 1 and a waiting row 2 come rows 1 and 2, in that order.
std::vector<NightSong> comingBack(const Night &night)
{
    std::vector<NightSong> songs;
    for (int i = 0; i < int(night.songs.size()); ++i) {
        if (!comesBack(night, i))
            continue;
        NightSong song = night.songs[size_t(i)];
        // The song that was cut off must count as waiting again, or it would be taken for one
        // already played.
        song.started = false;
        if (night.playing && i == night.lastStarted)
            songs.insert(songs.begin(), std::move(song));
        else
            songs.push_back(std::move(song));
    }
    return songs;
}

std::optional<Night> read(const QString &fileName, qint64 nowMs, QString *why)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return std::nullopt;
    }
    // One byte more than the bound, so that a larger file is seen as such.
    std::optional<Night> night = fromBytes(file.read(MostBytes + 1), why);
    if (night && !isRecent(*night, nowMs)) {
        if (why)
            *why = QStringLiteral("saved %1 minutes ago").arg((nowMs - night->savedMs) / 60000);
        return std::nullopt;
    }
    return night;
}

bool write(const QString &fileName, const QByteArray &bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The key and the phones' secrets are in it: for the user alone. Set
    // on the temporary file, so that the file is never readable by others.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write, as on a full disk, drops the temporary file and leaves the old night in
    // place.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // Only now does the new file take the old one's place; a failed rename is reported as false.
    return file.commit();
}

} // namespace Requests::NightFile
