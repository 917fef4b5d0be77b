// The guests' requests in the real windows: a phone's song goes into the
// queue window and the player's playlist at the same place, by the fair
// turn, with its singer kept beside the row; Enter at the keyboard takes
// its turn too; a removed request leaves both.
#include "PhoneClient.h"
#include "ProgramFixture.h"
#include "TestMedia.h"
#include "TestSupport.h"
#include "platform/TEdit.h"
#include "platform/TListView.h"
#include "player/windows/Forms.h"
#include "player/windows/GuestRequests.h"
#include "player/windows/MediaAddress.h"
#include "player/control/TWindowsMediaPlayer.h"
#include "player/windows/UFormMain.h"
#include "player/windows/UFormSong.h"
#include "player/windows/UFrmListSong.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

namespace {

const QByteArray Songs = "Alpha.avi;.\\VIDEO\\Alpha.avi\r\n"
                         "Bravo.avi;.\\VIDEO\\Bravo.avi\r\n"
                         "Charlie.avi;.\\VIDEO\\Charlie.avi\r\n"
                         "Delta.avi;.\\VIDEO\\Delta.avi\r\n";

} // namespace

class TestRequestsPlayer final : public QObject
{
    Q_OBJECT

private slots:
    void requestsJoinTheQueueWindowAndThePlaylist();
    void notesNameWhoSingsNowAndNext_data();
    void notesNameWhoSingsNowAndNext();

private:
    void queueAtTheKeyboard(const QString &text);
    QByteArray newPhone();
    qint64 ask(const QByteArray &phone, int song, const QString &singer);

    quint16 m_port = 0;
    QByteArray m_key;
};

void TestRequestsPlayer::queueAtTheKeyboard(const QString &text)
{
    FrmSong->Show();
    QVERIFY(QTest::qWaitForWindowActive(FrmSong));
    FrmSong->Edit1->setFocus();
    FrmSong->Edit1->clear();
    QTest::keyClicks(FrmSong->Edit1, text);
    QTest::keyClick(FrmSong->Edit1, Qt::Key_Return);
    QTest::keyClick(FrmSong->ListView1, Qt::Key_Return);
}

QByteArray TestRequestsPlayer::newPhone()
{
    return visitAsNewPhone(m_port, "/api/queue?k=" + m_key);
}

qint64 TestRequestsPlayer::ask(const QByteArray &phone, int song, const QString &singer)
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("song"), song}, {QStringLiteral("singer"), singer}})
                                .toJson(QJsonDocument::Compact);
    const std::vector<Reply> replies = exchange(m_port, requestBytes("POST", "/api/requests", phone, body));
    if (replies.empty() || replies.front().status != 201)
        return 0;
    return replies.front().json().value(QStringLiteral("request")).toInteger();
}

// Proves: rows and playlist entries stay in step through keyboard songs,
// requests in fair rounds and a removal; the singer sits beside each row;
// a keyboard-only start appends as before.
void TestRequestsPlayer::requestsJoinTheQueueWindowAndThePlaylist()
{
    Program program(Songs);
    QVERIFY(FrmMain->Guests->startServer(QStringLiteral("./Songs.list")));
    m_port = FrmMain->Guests->server().port();
    m_key = FrmMain->Guests->server().key();

    queueAtTheKeyboard(QStringLiteral("alpha"));
    queueAtTheKeyboard(QStringLiteral("bravo"));
    const QByteArray ann = newPhone();
    const QByteArray bob = newPhone();
    const qint64 annsFirst = ask(ann, 2, QStringLiteral("Ann"));
    QVERIFY(annsFirst > 0);
    QVERIFY(ask(ann, 3, QStringLiteral("Ann")) > 0);
    QVERIFY(ask(bob, 0, QStringLiteral("Bob")) > 0);
    // The keyboard's third song: its third round, after Ann's second.
    queueAtTheKeyboard(QStringLiteral("charlie"));

    const TListItems &rows = FrmListSong->ListView1->items();
    const auto captions = [&] {
        QStringList all;
        for (int row = 0; row < rows.count(); ++row)
            all << rows.caption(row) + u'/' + FrmMain->Guests->singer(row);
        return all;
    };
    // Rounds: Alpha Charlie(Ann) Alpha(Bob) | Bravo Delta(Ann) | Charlie.
    QCOMPARE(captions(), QStringList({"Alpha.avi/", "Charlie.avi/Ann", "Alpha.avi/Bob", "Bravo.avi/", "Delta.avi/Ann",
                                      "Charlie.avi/"}));
    const auto inStep = [&] {
        TWindowsMediaPlayer *player = program.player();
        if (player->currentPlaylist.count() != rows.count())
            return false;
        for (int row = 0; row < rows.count(); ++row) {
            const QString file = ProgramFolder() + u'/' + rows.subItem(row, 0).mid(2).replace(u'\\', u'/');
            if (player->currentPlaylist.item(row) != file)
                return false;
        }
        return true;
    };
    QTRY_VERIFY(inStep());

    const std::vector<Reply> removed =
        exchange(m_port, requestBytes("DELETE", "/api/requests/" + QByteArray::number(annsFirst), ann));
    QCOMPARE(removed.front().status, 204);
    QCOMPARE(captions(), QStringList({"Alpha.avi/", "Alpha.avi/Bob", "Bravo.avi/", "Delta.avi/Ann", "Charlie.avi/"}));
    QTRY_VERIFY(inStep());
}

// Proves: when a guest's song starts, a note names its singer; once the
// song's last seconds are within the window, and not before, a note names
// the next song and its singer; when that one starts, its singer is named.
// The first row plays a short song with a short window; the other waits out
// the night's own window at the start of a song a little longer than it.
void TestRequestsPlayer::notesNameWhoSingsNowAndNext_data()
{
    QTest::addColumn<double>("withinSeconds");
    QTest::addColumn<double>("songSeconds");
    QTest::newRow("a short song") << 2.0 << 5.0;
    QTest::newRow("the night's window") << GuestRequests::NameNextWithinSeconds
                                        << GuestRequests::NameNextWithinSeconds + 3;
}

void TestRequestsPlayer::notesNameWhoSingsNowAndNext()
{
    QFETCH(double, withinSeconds);
    QFETCH(double, songSeconds);
    const bool nightsWindow = withinSeconds == GuestRequests::NameNextWithinSeconds;
    if (nightsWindow && underSanitizers())
        QSKIP("The night's own window is waited out in the plain build's run of this test");
    GuestRequests::setNameNextWithin(withinSeconds);
    const auto restore = qScopeGuard([] { GuestRequests::setNameNextWithin(GuestRequests::NameNextWithinSeconds); });

    const QString folder = ProgramFolder() + QStringLiteral("/VIDEO/");
    QVERIFY(TestMedia{.seconds = songSeconds}.make(folder + QStringLiteral("Echo note.avi")));
    QVERIFY(TestMedia{.seconds = 1}.make(folder + QStringLiteral("Foxtrot note.avi")));
    // Gone after the program, which may still hold them open.
    const auto remove = qScopeGuard([&] {
        QFile::remove(folder + QStringLiteral("Echo note.avi"));
        QFile::remove(folder + QStringLiteral("Foxtrot note.avi"));
    });
    // From the first song's start: it cannot have played longer than that.
    QElapsedTimer sinceEchoStarted;
    Program program("Echo note.avi;.\\VIDEO\\Echo note.avi\r\nFoxtrot note.avi;.\\VIDEO\\Foxtrot note.avi\r\n");
    QVERIFY(FrmMain->Guests->startServer(QStringLiteral("./Songs.list")));
    m_port = FrmMain->Guests->server().port();
    m_key = FrmMain->Guests->server().key();
    QVERIFY(ask(newPhone(), 0, QStringLiteral("Ann")) > 0);
    QVERIFY(ask(newPhone(), 1, QStringLiteral("Bob")) > 0);
    TWindowsMediaPlayer *player = program.player();
    connect(player, &TWindowsMediaPlayer::songStarting, this, [&] {
        if (!sinceEchoStarted.isValid())
            sinceEchoStarted.start();
    });
    player->controls.play();
    QTRY_COMPARE_WITH_TIMEOUT(player->lastNote(), QStringLiteral("Now singing: Ann"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(player->lastNote(), QStringLiteral("Next: Foxtrot note.avi \u2014 Bob"), 30000);
    // Not before the window, and at most a look or two after it (the end is
    // watched once a second). A window not taken up names it too soon here.
    const double named = double(sinceEchoStarted.elapsed()) / 1000;
    const double windowOpens = songSeconds - withinSeconds;
    QVERIFY2(named >= windowOpens - 0.5 && named <= windowOpens + 2.5, qPrintable(QString::number(named)));
    if (!nightsWindow)
        QTRY_COMPARE_WITH_TIMEOUT(player->lastNote(), QStringLiteral("Now singing: Bob"), 60000);
}

CANTORA_TEST_MAIN(TestRequestsPlayer)
#include "tst_requests_player.moc"
