// Requests from the guests' phones on a real display and in a real browser:
// the QR code on the black screen reads as the join address and opens the
// page; a guest in a phone-sized Chromium finds songs by part of their
// names a page at a time, asks for one under a name and sees it in their
// songs and in the queue, asks for another without being asked the name
// again and takes it back, and keeps them with its cookies gone; the key
// leaves the address bar; a file name that looks like markup shows as its
// characters; the host sees the song in the queue window and plays it with
// Alt+P, the note names the singer, and Alt+Q brings the code back over the
// video; killed and started again, Cantora has the phone's songs back under
// the same code.

#include "Browser.h"
#include "CatalogueLines.h"
#include "Notes.h"
#include "QrReader.h"
#include "RealDisplayTest.h"
#include "Screen.h"
#include "Verify.h"
#include "Watch.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>

#include <functional>

namespace {

constexpr int SongSeconds = 60;

struct Song {
    QString file;
    QColor colour;
};
// A name that a page building markup from text would turn into an image
// and a script.
const Song Markup{QStringLiteral("<img src=x onerror=alert(1)>.avi"), QColor(0x00, 0x80, 0x80)};
const Song Amber{QStringLiteral("Amber Night.avi"), QColor(0xFF, 0x88, 0x00)};
// Catalogue rows without files: a large library, and many pages of search
// results (50 a page).
constexpr int Fillers = 100000;
constexpr int Page = 50;
// What a song's file plays on each channel (TestMedia's own tones).
constexpr double LeftHz = 440;
constexpr double RightHz = 660;
constexpr double Audible = -60.0; // dBFS; silence reads about -120
const QString Singer = QStringLiteral("Ann");
// A phone held upright.
const QSize Phone(390, 844);

struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

HttpAnswer httpGet(const QString &url)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(10000);
    QNetworkReply *reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    reply->deleteLater();
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

// The join codes on the screen now.
QList<QByteArray> codesOnScreen(const Desktop &desktop, QImage *shot)
{
    *shot = desktop.screenshot();
    return shot->isNull() ? QList<QByteArray>() : readQrCodes(*shot);
}

// The page's scripts for reading what the guest sees: each row's song and
// singer as their elements' texts, and a row's button by the song's name.
const QString SongsIn = QStringLiteral(
    "return Array.from(document.querySelectorAll(arguments[0]))"
    "  .map(row => Array.from(row.querySelectorAll('.name, .singer')).map(e => e.textContent));");
const QString ButtonFor = QStringLiteral(
    "const row = Array.from(document.querySelectorAll(arguments[0]))"
    "  .find(row => row.querySelector('.name').textContent === arguments[1]);"
    "return row ? row.querySelector('button') : null;");

// A page's answer that reads rows of texts: holds when it is those.
std::function<bool(const QJsonValue &)> rowsAre(const QList<QStringList> &rows)
{
    QJsonArray wanted;
    for (const QStringList &row : rows)
        wanted.append(QJsonArray::fromStringList(row));
    return [wanted](const QJsonValue &v) { return v.toArray() == wanted; };
}

} // namespace

class GuestRequests final : public RealDisplayTest
{
    Q_OBJECT

private slots:
    void initTestCase();

    void aGuestAsksForASong();

private:
    QString waitForPicture(const QColor &colour, int timeoutMs);
    // Runs the script in the page until its answer holds: nothing, or the
    // last answer.
    QString waitInPage(Browser &browser, const QString &script, const QJsonArray &args,
                       const std::function<bool(const QJsonValue &)> &holds, QJsonValue *answer = nullptr);
};

void GuestRequests::initTestCase()
{
    QVERIFY_NOTHING_WRONG(startDesktop({.audio = true, .recordSteps = true}, std::nullopt));
    QVERIFY_NOTHING_WRONG(makeLibrary([](Library &library) {
        QStringList lines;
        for (const Song &song : {Amber, Markup}) {
            QString error;
            const TestMedia media{.colour = song.colour, .seconds = SongSeconds};
            if (!media.make(library.file(QStringLiteral("VIDEO/") + song.file), &error))
                return error;
            lines << CatalogueLines::line(song.file);
        }
        for (int i = 1; i <= Fillers; ++i)
            lines << CatalogueLines::line(QStringLiteral("Filler %1.avi").arg(i, 6, 10, QLatin1Char('0')));
        return library.writeCatalogue(lines) ? QString() : QStringLiteral("cannot write the catalogue");
    }));
    QVERIFY_NOTHING_WRONG(installCantora());
}

QString GuestRequests::waitForPicture(const QColor &colour, int timeoutMs)
{
    return Watch::waitForFill(desktop(), colour, Watch::bottomHalf(desktop()), timeoutMs);
}

QString GuestRequests::waitInPage(Browser &browser, const QString &script, const QJsonArray &args,
                                  const std::function<bool(const QJsonValue &)> &holds, QJsonValue *answer)
{
    QJsonValue last;
    QString wrong;
    const bool held = waitUntil(
        [&] {
            wrong = browser.run(script, args, &last);
            return wrong.isEmpty() && holds(last);
        },
        10000, 200);
    if (answer)
        *answer = last;
    if (held)
        return {};
    if (!wrong.isEmpty())
        return wrong;
    return QStringLiteral("the page shows %1")
        .arg(QString::fromUtf8(QJsonDocument(QJsonArray{last}).toJson(QJsonDocument::Compact)));
}

// Proves the guests' way in, end to end: the code on the screen, the page
// behind it, a request from a real browser, found among 100,000 songs by two
// words in another order than the name's, into the host's queue, onto the
// screen and into the speakers, every name shown as text.
void GuestRequests::aGuestAsksForASong()
{
    Desktop &d = desktop();
    const ProbeLog log = probeLog(QStringLiteral("guests"));

    d.step(QStringLiteral("start Cantora: the black screen shows a QR code of the join address"));
    QProcessEnvironment environment = log.environment();
    environment.insert(QStringLiteral("CANTORA_LAN_ADDRESS"), QStringLiteral("127.0.0.1"));
    WindowId player = 0;
    QVERIFY_NOTHING_WRONG(person().startPlayer(&player, environment));
    QImage shot;
    QList<QByteArray> codes;
    QVERIFY2(waitUntil([&] { return !(codes = codesOnScreen(d, &shot)).isEmpty(); }, 10000, 200),
             "no QR code reads on the black screen");
    Screen::keepShot(shot, QStringLiteral("guests-join-card"));
    QCOMPARE(codes.size(), 1);
    const QString address = QString::fromUtf8(codes.first());
    const QRegularExpressionMatch join =
        QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:(\\d+)/\\?k=([A-Za-z0-9_-]+)$")).match(address);
    QVERIFY2(join.hasMatch(), qPrintable(QStringLiteral("the code reads \"%1\"").arg(address)));

    d.step(QStringLiteral("the address gives the page; the queue without the key, 403"));
    const HttpAnswer page = httpGet(address);
    QCOMPARE(page.status, 200);
    QVERIFY2(page.body.contains("<script src=\"app.js\""), page.body.left(300).constData());
    QCOMPARE(httpGet(QStringLiteral("http://127.0.0.1:%1/api/queue").arg(join.captured(1))).status, 403);

    d.step(QStringLiteral("a phone opens the address and types \"filler\": a page of songs, and More gives the next"));
    Browser browser(d, Phone);
    QVERIFY2(browser.isReady(), qPrintable(browser.failure()));
    QVERIFY_NOTHING_WRONG(browser.open(address));
    // Once loaded, the key leaves the address bar and the history.
    QVERIFY_NOTHING_WRONG(waitInPage(browser, QStringLiteral("return location.href;"), {},
                                     [&](const QJsonValue &v) { return v.toString() == address.section(u'?', 0, 0); }));
    QJsonValue search;
    QVERIFY_NOTHING_WRONG(browser.find(QStringLiteral("#search"), &search));
    QVERIFY_NOTHING_WRONG(browser.type(search, QStringLiteral("filler")));
    const QString found = QStringLiteral(
        "return [document.querySelectorAll('#results li').length, document.getElementById('more').hidden];");
    QVERIFY_NOTHING_WRONG(
        waitInPage(browser, found, {}, [](const QJsonValue &v) { return v.toArray() == QJsonArray{Page, false}; }));
    QJsonValue more;
    QVERIFY_NOTHING_WRONG(browser.find(QStringLiteral("#more"), &more));
    QVERIFY_NOTHING_WRONG(browser.click(more));
    QVERIFY_NOTHING_WRONG(waitInPage(browser, found, {},
                                     [](const QJsonValue &v) { return v.toArray() == QJsonArray{2 * Page, false}; }));

    d.step(QStringLiteral("two words of the markup-like name, the other way round: the song shows as its characters"));
    QVERIFY_NOTHING_WRONG(browser.clear(search));
    QVERIFY_NOTHING_WRONG(browser.type(search, QStringLiteral("alert onerror")));
    QJsonValue sing;
    QVERIFY_NOTHING_WRONG2(waitInPage(browser, ButtonFor, {QStringLiteral("#results li"), Markup.file},
                                      [](const QJsonValue &v) { return v.isObject(); }, &sing),
                           QStringLiteral("the song never showed as its characters: %1"));
    Screen::keepShot(browser.screenshot(), QStringLiteral("guests-page-found"));

    d.step(QStringLiteral("Sing this, the name, Sing it: their song and the queue show it"));
    QVERIFY_NOTHING_WRONG(browser.click(sing));
    QJsonValue name;
    QVERIFY_NOTHING_WRONG(browser.find(QStringLiteral("#name"), &name));
    QVERIFY_NOTHING_WRONG(browser.type(name, Singer));
    QJsonValue ok;
    QVERIFY_NOTHING_WRONG(browser.find(QStringLiteral("#name-ok"), &ok));
    QVERIFY_NOTHING_WRONG(browser.click(ok));
    QVERIFY_NOTHING_WRONG2(waitInPage(browser, SongsIn, {QStringLiteral("#mine li")}, rowsAre({{Markup.file}})),
                           QStringLiteral("My songs: %1"));
    QVERIFY_NOTHING_WRONG2(waitInPage(browser, SongsIn, {QStringLiteral("#next li")}, rowsAre({{Markup.file, Singer}})),
                           QStringLiteral("the queue: %1"));
    // Shown as text, the name made no element of its own.
    QJsonValue images;
    QVERIFY_NOTHING_WRONG(browser.run(QStringLiteral("return document.querySelectorAll('img').length;"), {}, &images));
    QCOMPARE(images.toInt(-1), 0);
    Screen::keepShot(browser.screenshot(), QStringLiteral("guests-page-asked"));

    d.step(QStringLiteral("a second song goes in without the name asked again; remove takes it back"));
    QVERIFY_NOTHING_WRONG(browser.clear(search));
    QVERIFY_NOTHING_WRONG(browser.type(search, QStringLiteral("amber")));
    QVERIFY_NOTHING_WRONG(waitInPage(browser, ButtonFor, {QStringLiteral("#results li"), Amber.file},
                                     [](const QJsonValue &v) { return v.isObject(); }, &sing));
    QVERIFY_NOTHING_WRONG(browser.click(sing));
    QVERIFY_NOTHING_WRONG2(
        waitInPage(browser, SongsIn, {QStringLiteral("#mine li")}, rowsAre({{Markup.file}, {Amber.file}})),
        QStringLiteral("My songs: %1"));
    QJsonValue asked;
    QVERIFY_NOTHING_WRONG(
        browser.run(QStringLiteral("return document.getElementById('name-form').hidden;"), {}, &asked));
    QVERIFY2(asked.toBool(), "the page asked for the name again");
    QJsonValue remove;
    QVERIFY_NOTHING_WRONG(waitInPage(browser, ButtonFor, {QStringLiteral("#mine li"), Amber.file},
                                     [](const QJsonValue &v) { return v.isObject(); }, &remove));
    QVERIFY_NOTHING_WRONG(browser.click(remove));
    QVERIFY_NOTHING_WRONG2(waitInPage(browser, SongsIn, {QStringLiteral("#mine li")}, rowsAre({{Markup.file}})),
                           QStringLiteral("My songs after remove: %1"));

    d.step(QStringLiteral("a browser that keeps no cookies: the page, loaded again, still knows the key and the phone"));
    QVERIFY_NOTHING_WRONG(browser.deleteCookies());
    QVERIFY_NOTHING_WRONG(browser.refresh());
    QVERIFY_NOTHING_WRONG2(waitInPage(browser, SongsIn, {QStringLiteral("#mine li")}, rowsAre({{Markup.file}})),
                           QStringLiteral("My songs without cookies: %1"));
    QVERIFY_NOTHING_WRONG(browser.find(QStringLiteral("#search"), &search));

    d.step(QStringLiteral("Alt+D: the queue window lists the song, and not the one taken back"));
    QVERIFY_NOTHING_WRONG(person().openQueue());
    QJsonObject queue;
    QVERIFY2(waitUntil(
                 [&] {
                     queue = log.last(QStringLiteral("FrmListSong"));
                     return Probe::rows(queue) == QStringList{Markup.file};
                 },
                 5000),
             qPrintable(Probe::describe(queue)));
    QVERIFY(d.key(QStringLiteral("Escape")));
    QVERIFY_NOTHING_WRONG(person().focusBackOn(player));

    d.step(QStringLiteral("Alt+P: the song plays, the note names the singer, the card goes"));
    QVERIFY_NOTHING_WRONG(person().playTheQueue(player));
    QVERIFY_NOTHING_WRONG(waitForPicture(Markup.colour, 15000));
    QVERIFY_NOTHING_WRONG(Notes::showsOver(d, Markup.colour, Watch::VideoTolerance, QStringLiteral("guests-")));
    QVERIFY_NOTHING_WRONG(d.sound()->listen(
        [](const StereoSound &sound, double from, double to) {
            const double left = sound.toneDb(0, LeftHz, from, to);
            const double right = sound.toneDb(1, RightHz, from, to);
            if (left > Audible && right > Audible)
                return QString();
            return QStringLiteral("the song's tones at %1 and %2 dBFS").arg(left, 0, 'f', 1).arg(right, 0, 'f', 1);
        },
        10000));
    QVERIFY2(waitUntil([&] { return codesOnScreen(d, &shot).isEmpty(); }, 5000, 200),
             "the QR code stays over the song");
    QVERIFY_NOTHING_WRONG2(waitInPage(browser, SongsIn, {QStringLiteral("#now")}, rowsAre({{Markup.file, Singer}})),
                           QStringLiteral("now singing: %1"));

    d.step(QStringLiteral("Alt+Q: the same code over the video"));
    QVERIFY(person().altLetter('q'));
    QVERIFY2(waitUntil([&] { return codesOnScreen(d, &shot) == QList<QByteArray>{codes.first()}; }, 5000, 200),
             "Alt+Q shows no code that reads as the join address");
    Screen::keepShot(shot, QStringLiteral("guests-join-card-over-video"));
    QVERIFY_NOTHING_WRONG2(waitForPicture(Markup.colour, 1000), QStringLiteral("the card covers the song: %1"));

    d.step(QStringLiteral("another song asked for; Cantora killed and started again: the phone still has its songs"));
    QVERIFY_NOTHING_WRONG(browser.clear(search));
    QVERIFY_NOTHING_WRONG(browser.type(search, QStringLiteral("amber")));
    QVERIFY_NOTHING_WRONG(waitInPage(browser, ButtonFor, {QStringLiteral("#results li"), Amber.file},
                                     [](const QJsonValue &v) { return v.isObject(); }, &sing));
    QVERIFY_NOTHING_WRONG(browser.click(sing));
    QVERIFY_NOTHING_WRONG2(waitInPage(browser, SongsIn, {QStringLiteral("#mine li")}, rowsAre({{Amber.file}})),
                           QStringLiteral("My songs before the crash: %1"));
    QVERIFY_NOTHING_WRONG(person().crashAndRestart(&player, environment));
    // The song that was playing waits at the head again, before the other.
    QVERIFY_NOTHING_WRONG2(
        waitInPage(browser, SongsIn, {QStringLiteral("#mine li")}, rowsAre({{Markup.file}, {Amber.file}})),
        QStringLiteral("My songs after the restart: %1"));
    QVERIFY2(waitUntil([&] { return codesOnScreen(d, &shot) == QList<QByteArray>{codes.first()}; }, 10000, 200),
             "after the restart the screen shows no code of the same join address");
}

QTEST_MAIN(GuestRequests)
#include "e2e_guests.moc"
