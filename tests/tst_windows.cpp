// Cantora's windows offscreen, driven by keys: the player's key commands on
// both routes, finding, queuing, playing from the queue, and the About text.
#include "platform/Errors.h"
#include "platform/TEdit.h"
#include "platform/TListView.h"
#include "player/windows/Forms.h"
#include "player/windows/MediaAddress.h"
#include "player/control/PictureScreen.h"
#include "player/control/TWindowsMediaPlayer.h"
#include "player/windows/UFormAbout.h"
#include "player/windows/UFormMain.h"
#include "player/windows/UFormSong.h"
#include "player/windows/UFormSplash.h"
#include "player/windows/UFrmListSong.h"
#include "ProgramFixture.h"
#include "TestMedia.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

const QByteArray songs = QByteArrayLiteral(
    "I Love You.avi;.\\VIDEO\\I Love You.avi\r\n"
    "Love Me Do.avi;.\\VIDEO\\pop\\Love Me Do.avi\r\n"
    "Rock #1 100%.avi;.\\VIDEO\\Rock #1 100%.avi\r\n"
    "broken\r\n");

// A short solid-colour video with sound.
QString makeVideo(const QString &path)
{
    QString error;
    if (!TestMedia{.seconds = 20}.make(path, &error))
        qFatal("%s", qPrintable(error));
    return path;
}

} // namespace

class TstWindows final : public QObject
{
    Q_OBJECT

private slots:
    void playerKeys_data();
    void playerKeys();
    void keyDownRepeatsKeyUpFiresOnce();
    void queueKeyNeedsAQueuedSong();
    void oneScreenAltMChangesNothing();
    void findSongItem_data();
    void findSongItem();
    void findSongItemPreconditions_data();
    void findSongItemPreconditions();
    void findSelectsAndFocusesTheList();
    void failedFindKeepsSelectionAndFocus();
    void queueAppendsInOrderAndStartsNothing();
    void queueRowWithoutPathHoldsItsPlace();
    void escapeInListGoesFullScreenEscapeInEditDoesNot();
    void queueWindowPlaysTheSelectedRow();
    void arrowKeySelectsTheOnlyRow();
    void firstDownSelectsTheFirstRow_data();
    void firstDownSelectsTheFirstRow();
    void aboutTextAndEscape();
};

// The command table: Alt alone matches, on the key-down route of the window
// and the key-up route of the player; Alt+A only on the key-up route. C
// centres the sound (0), a letter under a Thai layout names its physical key.
void TstWindows::playerKeys_data()
{
    QTest::addColumn<bool>("keyUpRoute");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<quint32>("physicalKey");
    QTest::addColumn<int>("balance");
    QTest::addColumn<bool>("searchShown");
    QTest::addColumn<bool>("aboutShown");

    const int alt = Qt::AltModifier;
    const int none = 37; // the balance the test starts from
    for (bool up : {false, true}) {
        const QByteArray route = up ? "up " : "down ";
        QTest::newRow(route + "Alt+L") << up << int(Qt::Key_L) << alt << 0u << -100 << false << false;
        QTest::newRow(route + "Alt+R") << up << int(Qt::Key_R) << alt << 0u << 100 << false << false;
        QTest::newRow(route + "Alt+C") << up << int(Qt::Key_C) << alt << 0u << 0 << false << false;
        QTest::newRow(route + "Ctrl+Alt+L") << up << int(Qt::Key_L) << int(alt | Qt::ControlModifier) << 0u << none << false << false;
        QTest::newRow(route + "Shift+Alt+L") << up << int(Qt::Key_L) << int(alt | Qt::ShiftModifier) << 0u << none << false << false;
        QTest::newRow(route + "plain L") << up << int(Qt::Key_L) << int(Qt::NoModifier) << 0u << none << false << false;
        QTest::newRow(route + "Alt+S") << up << int(Qt::Key_S) << alt << 0u << none << true << false;
        QTest::newRow(route + "Alt+S, Thai layout") << up << 0x0E2B << alt << physicalKeyS << none << true << false;
        QTest::newRow(route + "Alt+A") << up << int(Qt::Key_A) << alt << 0u << none << false << up;
    }
}

void TstWindows::playerKeys()
{
    QFETCH(bool, keyUpRoute);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(quint32, physicalKey);
    QFETCH(int, balance);
    QFETCH(bool, searchShown);
    QFETCH(bool, aboutShown);

    Program program(songs);
    program.player()->settings.setBalance(37);
    const QString text = key > 0xFF ? QString(QChar(key)) : QString();
    sendKey(program.player(), keyUpRoute ? QEvent::KeyRelease : QEvent::KeyPress, key,
            Qt::KeyboardModifiers(modifiers), false, physicalKey, text);
    QCOMPARE(program.player()->settings.balance(), balance);
    QCOMPARE(FrmSong->isVisible(), searchShown);
    QCOMPARE(FrmAbout->isVisible(), aboutShown);
}

// A held key repeats its command through the window's key-down handler, and
// runs once, at the release, through the player's key-up event.
void TstWindows::keyDownRepeatsKeyUpFiresOnce()
{
    Program program(songs);
    auto *player = program.player();
    sendKey(player, QEvent::KeyPress, Qt::Key_L, Qt::AltModifier);
    QCOMPARE(player->settings.balance(), -100);
    player->settings.setBalance(5);
    sendKey(player, QEvent::KeyPress, Qt::Key_L, Qt::AltModifier, true);
    QCOMPARE(player->settings.balance(), -100);

    player->settings.setBalance(5);
    sendKey(player, QEvent::KeyRelease, Qt::Key_R, Qt::AltModifier, true);
    QCOMPARE(player->settings.balance(), 5);
    sendKey(player, QEvent::KeyRelease, Qt::Key_R, Qt::AltModifier);
    QCOMPARE(player->settings.balance(), 100);
}

// Proves: with one screen Alt+M moves nothing and remembers nothing, the
// search window stays see-through, and a player key typed in it stays
// there, as before there were two screens.
void TstWindows::oneScreenAltMChangesNothing()
{
    Program program(songs);
    QCOMPARE(QGuiApplication::screens().size(), 1);
    FrmMain->Show();
    const QRect before = FrmMain->geometry();
    sendKey(program.player(), QEvent::KeyPress, Qt::Key_M, Qt::AltModifier);
    sendKey(program.player(), QEvent::KeyRelease, Qt::Key_M, Qt::AltModifier);
    QVERIFY(!FrmMain->Picture->isAway());
    QCOMPARE(FrmMain->geometry(), before);
    QVERIFY(!QFile::exists(QStringLiteral("Screen.txt")));

    FrmSong->Show();
    QCOMPARE(FrmSong->transparentColor(), QColor(Qt::white));
    program.player()->settings.setBalance(37);
    sendKey(FrmSong->Edit1, QEvent::KeyPress, Qt::Key_L, Qt::AltModifier);
    QCOMPARE(program.player()->settings.balance(), 37);
}

// Alt+D shows the queue only once it holds a song.
void TstWindows::queueKeyNeedsAQueuedSong()
{
    Program program(songs);
    sendKey(program.player(), QEvent::KeyPress, Qt::Key_D, Qt::AltModifier);
    QVERIFY(!FrmListSong->isVisible());
    const int row = FrmListSong->ListView1->items().add();
    FrmListSong->ListView1->items().setCaption(row, QStringLiteral("x"));
    sendKey(program.player(), QEvent::KeyPress, Qt::Key_D, Qt::AltModifier);
    QVERIFY(FrmListSong->isVisible());
}

// Only the ASCII letters fold; the first match in catalogue order wins;
// only captions are searched; blanks count; an empty text finds nothing.
void TstWindows::findSongItem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::newRow("love") << "love" << 0;
    QTest::newRow("LOVE ME") << "LOVE ME" << 1;
    QTest::newRow("ÉTÉ not été") << QString::fromUtf8("ÉTÉ") << -1;
    QTest::newRow("été") << QString::fromUtf8("été") << 2;
    QTest::newRow("Thai exact") << QString::fromUtf8("คู่คอง") << 3;
    QTest::newRow("Thai other tone mark") << QString::fromUtf8("คูคอง") << -1;
    QTest::newRow("STRASSE not straße") << "STRASSE" << -1;
    QTest::newRow("ligature fi only as itself") << QString::fromUtf8("ﬁ") << 5;
    QTest::newRow("fi not the ligature") << "fi" << -1;
    QTest::newRow(".avi first") << ".avi" << 0;
    QTest::newRow("only in a path") << "VIDEO" << -1;
    QTest::newRow("leading blank counts") << " love" << 0;
    QTest::newRow("trailing blank counts") << "you " << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("longer than any caption") << QString(200, u'a') << -1;
}

void TstWindows::findSongItem()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    TListView list;
    list.addColumn(QStringLiteral("Song Name"), 850);
    list.addColumn(QStringLiteral("Song Path"), 0);
    const char *captions[] = {"I Love You.avi", "Love Me Do.avi", "été.avi", "คู่คอง [khou kong].avi", "straße.avi", "ﬁre.avi"};
    for (const char *caption : captions) {
        const int r = list.items().add();
        list.items().setCaption(r, QString::fromUtf8(caption));
        list.items().addSubItem(r, QStringLiteral(".\\VIDEO\\") + QString::fromUtf8(caption));
    }
    QCOMPARE(FindSongItem(&list, text, 1), row);
    QCOMPARE(FindSongItem(&list, text, 1), row); // every find starts again at the top
}

// A missing list view, or one not in report style when the caller asks for
// that, fails its precondition with the unit's assertion text; a caller that
// does not ask may search any style.
void TstWindows::findSongItemPreconditions_data()
{
    QTest::addColumn<bool>("haveList");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("reportOnly");
    QTest::addColumn<QString>("failure");
    QTest::newRow("no list") << false << int(TListView::vsReport) << 1 << "Assertion failure (UFormSong.cpp, line 78)";
    QTest::newRow("list style, report asked") << true << int(TListView::vsList) << 1 << "Assertion failure (UFormSong.cpp, line 79)";
    QTest::newRow("icon style, report asked") << true << int(TListView::vsIcon) << 7 << "Assertion failure (UFormSong.cpp, line 79)";
    QTest::newRow("list style, not asked") << true << int(TListView::vsList) << 0 << "";
    QTest::newRow("report style") << true << int(TListView::vsReport) << 1 << "";
}

void TstWindows::findSongItemPreconditions()
{
    QFETCH(bool, haveList);
    QFETCH(int, style);
    QFETCH(int, reportOnly);
    QFETCH(QString, failure);
    TListView list;
    list.items().setCaption(list.items().add(), QStringLiteral("a song"));
    list.setViewStyle(TListView::TViewStyle(style));
    QString raised;
    int found = -2;
    try {
        found = FindSongItem(haveList ? &list : nullptr, QStringLiteral("song"), reportOnly);
    } catch (const EAssertionFailed &error) {
        raised = error.message();
    }
    QCOMPARE(raised, failure);
    if (failure.isEmpty())
        QCOMPARE(found, 0);
}

// Enter in the edit box selects the first match, scrolls to it and focuses the list.
void TstWindows::findSelectsAndFocusesTheList()
{
    Program program(songs);
    FrmSong->Show();
    QVERIFY(QTest::qWaitForWindowActive(FrmSong));
    QTRY_VERIFY(FrmSong->Edit1->hasFocus());
    QTest::keyClicks(FrmSong->Edit1, QStringLiteral("me do"));
    QTest::keyClick(FrmSong->Edit1, Qt::Key_Return);
    QCOMPARE(FrmSong->ListView1->selectedRow(), 1);
    QTRY_VERIFY(FrmSong->ListView1->hasFocus());
    QVERIFY(FrmSong->isVisible());
}

// A find that matches nothing changes nothing: selection and focus stay.
void TstWindows::failedFindKeepsSelectionAndFocus()
{
    Program program(songs);
    FrmSong->Show();
    QVERIFY(QTest::qWaitForWindowActive(FrmSong));
    FrmSong->ListView1->setSelectedRow(2);
    FrmSong->Edit1->setFocus();
    QTRY_VERIFY(FrmSong->Edit1->hasFocus());
    QTest::keyClicks(FrmSong->Edit1, QStringLiteral("zzz"));
    QTest::keyClick(FrmSong->Edit1, Qt::Key_Return);
    QCOMPARE(FrmSong->ListView1->selectedRow(), 2);
    QVERIFY(FrmSong->Edit1->hasFocus());
    QTest::keyClick(FrmSong->Edit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(FrmSong->Edit1, Qt::Key_Backspace);
    QTest::keyClick(FrmSong->Edit1, Qt::Key_Return); // empty text
    QCOMPARE(FrmSong->ListView1->selectedRow(), 2);
}

// Enter on a song adds a row to the queue and the address to the player's
// playlist, in order, starts nothing, and hides the window; focus and text
// survive for the next showing.
void TstWindows::queueAppendsInOrderAndStartsNothing()
{
    Program program(songs);
    for (const char *text : {"rock", "love"}) {
        FrmSong->Show();
        QVERIFY(QTest::qWaitForWindowActive(FrmSong));
        FrmSong->Edit1->setFocus();
        FrmSong->Edit1->clear();
        QTest::keyClicks(FrmSong->Edit1, QString::fromLatin1(text));
        QTest::keyClick(FrmSong->Edit1, Qt::Key_Return);
        // The window's focus widget: offscreen activation is too loose for hasFocus().
        QCOMPARE(FrmSong->focusWidget(), FrmSong->ListView1);
        QTest::keyClick(FrmSong->ListView1, Qt::Key_Return);
        QVERIFY(!FrmSong->isVisible());
    }
    const TListItems &queue = FrmListSong->ListView1->items();
    QCOMPARE(queue.count(), 2);
    QCOMPARE(queue.caption(0), QStringLiteral("Rock #1 100%.avi"));
    QCOMPARE(queue.subItem(0, 0), QStringLiteral(".\\VIDEO\\Rock #1 100%.avi"));
    QCOMPARE(queue.caption(1), QStringLiteral("I Love You.avi"));

    auto *player = program.player();
    QTRY_COMPARE(player->currentPlaylist.count(), 2);
    // The player reads the encoded address back as the file it names.
    QCOMPARE(player->currentPlaylist.item(0), ProgramFolder() + QStringLiteral("/VIDEO/Rock #1 100%.avi"));
    QCOMPARE(player->currentPlaylist.item(1), ProgramFolder() + QStringLiteral("/VIDEO/I Love You.avi"));
    QVERIFY(player->playState() != 3);

    FrmSong->Show();
    QCOMPARE(FrmSong->focusWidget(), FrmSong->ListView1);
    QCOMPARE(FrmSong->Edit1->text(), QStringLiteral("love"));
}

// A row left without a path by a broken catalogue line: the box says so as
// it always has, yet the row holds its own playlist entry, so that a later
// row plays its own song. Here the song queued again after it plays as the
// last row, and the queue then runs out, rather than replaying the first
// row's entry with the rest after it.
void TstWindows::queueRowWithoutPathHoldsItsPlace()
{
    Program program(songs);
    const QStringList &boxes = program.boxes.texts;
    QCOMPARE(boxes, QStringList{QStringLiteral("List index out of bounds (1)")});
    const QString first = ProgramFolder() + QStringLiteral("/VIDEO/I Love You.avi");
    const QString second = ProgramFolder() + QStringLiteral("/VIDEO/pop/Love Me Do.avi");
    TestMedia{.seconds = 1}.make(first);
    TestMedia{.seconds = 1}.make(second);
    for (int song : {0, 3, 1, 0}) {
        FrmSong->Show();
        QVERIFY(QTest::qWaitForWindowActive(FrmSong));
        FrmSong->ListView1->setSelectedRow(song);
        FrmSong->ListView1->setFocus();
        QTest::keyClick(FrmSong->ListView1, Qt::Key_Return);
    }
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.back(), QStringLiteral("List index out of bounds (0)"));
    const TListItems &queue = FrmListSong->ListView1->items();
    QCOMPARE(queue.count(), 4);
    QCOMPARE(queue.caption(1), QStringLiteral("broken"));
    QCOMPARE(queue.subItemCount(1), 0);
    auto *player = program.player();
    QCOMPARE(player->currentPlaylist.count(), 4);
    QCOMPARE(player->currentPlaylist.item(3), first);

    FrmListSong->Show();
    QVERIFY(QTest::qWaitForWindowActive(FrmListSong));
    FrmListSong->ListView1->setSelectedRow(3);
    QTest::keyClick(FrmListSong->ListView1, Qt::Key_Return);
    QStringList played;
    const auto runsOut = [&] {
        const QString path = player->currentPath();
        if (!path.isEmpty() && !played.contains(path))
            played << path;
        return !played.isEmpty() && player->playState() == wmppsStopped;
    };
    QTRY_VERIFY_WITH_TIMEOUT(runsOut(), 10000);
    QCOMPARE(played, QStringList{first});
    QFile::remove(first);
    QFile::remove(second);
}

// Esc in the list closes the window through its close handler, which asks
// for full screen; Esc in the edit box only hides.
void TstWindows::escapeInListGoesFullScreenEscapeInEditDoesNot()
{
    Program program(songs);
    makeVideo(ProgramFolder() + QStringLiteral("/VIDEO/I Love You.avi"));
    auto *player = program.player();
    player->setURL(MediaAddress(QStringLiteral(".\\VIDEO\\I Love You.avi")));
    player->controls.play();
    QTRY_COMPARE(player->playState(), 3);

    FrmSong->Show();
    QVERIFY(QTest::qWaitForWindowActive(FrmSong));
    FrmSong->Edit1->setFocus();
    QTest::keyClick(FrmSong->Edit1, Qt::Key_Escape);
    QVERIFY(!FrmSong->isVisible());
    QVERIFY(!player->fullScreen());

    FrmSong->Show();
    QVERIFY(QTest::qWaitForWindowActive(FrmSong));
    FrmSong->ListView1->setFocus();
    QTest::keyClick(FrmSong->ListView1, Qt::Key_Escape);
    QVERIFY(!FrmSong->isVisible());
    QVERIFY(player->fullScreen());
    QFile::remove(ProgramFolder() + QStringLiteral("/VIDEO/I Love You.avi"));
}

// Enter in the queue plays the selected row at once by its address and
// hides the window; without a selection it does nothing.
void TstWindows::queueWindowPlaysTheSelectedRow()
{
    Program program(songs);
    const QString video = makeVideo(ProgramFolder() + QStringLiteral("/VIDEO/pop/Love Me Do.avi"));
    TListItems &queue = FrmListSong->ListView1->items();
    for (const char *path : {".\\VIDEO\\I Love You.avi", ".\\VIDEO\\pop\\Love Me Do.avi", ".\\VIDEO\\x.avi"}) {
        const int row = queue.add();
        queue.setCaption(row, QString::fromLatin1(path));
        queue.addSubItem(row, QString::fromLatin1(path));
    }
    FrmListSong->Show();
    QVERIFY(QTest::qWaitForWindowActive(FrmListSong));
    QTRY_VERIFY(FrmListSong->ListView1->hasFocus());
    QTest::keyClick(FrmListSong->ListView1, Qt::Key_Return);
    QVERIFY(FrmListSong->isVisible());
    QVERIFY(program.player()->playState() != 3);

    // Select as a user does: the arrow keys leave the hidden path column out.
    QTest::keyClick(FrmListSong->ListView1, Qt::Key_Down);
    QTest::keyClick(FrmListSong->ListView1, Qt::Key_Down);
    QCOMPARE(FrmListSong->ListView1->selectedRow(), 1);
    QTest::keyClick(FrmListSong->ListView1, Qt::Key_Return);
    QVERIFY(!FrmListSong->isVisible());
    QCOMPARE(program.player()->URL(), MediaAddress(QStringLiteral(".\\VIDEO\\pop\\Love Me Do.avi")));
    QTRY_COMPARE(program.player()->playState(), 3);
    QTRY_COMPARE(program.player()->currentPath(), video);
    QCOMPARE(queue.count(), 3);
    QCOMPARE(queue.caption(1), QStringLiteral(".\\VIDEO\\pop\\Love Me Do.avi"));

    // Hiding it asks for full screen while a song plays.
    QVERIFY(program.player()->fullScreen());
    QFile::remove(video);
}

// With one queued song, Down selects it (the focus cannot move), so Enter plays it.
void TstWindows::arrowKeySelectsTheOnlyRow()
{
    Program program(songs);
    TListItems &queue = FrmListSong->ListView1->items();
    const int row = queue.add();
    queue.setCaption(row, QStringLiteral("I Love You.avi"));
    queue.addSubItem(row, QStringLiteral(".\\VIDEO\\I Love You.avi"));
    FrmListSong->Show();
    QVERIFY(QTest::qWaitForWindowActive(FrmListSong));
    QTRY_VERIFY(FrmListSong->ListView1->hasFocus());
    QCOMPARE(FrmListSong->ListView1->selectedRow(), -1);
    QTest::keyClick(FrmListSong->ListView1, Qt::Key_Down);
    QCOMPARE(FrmListSong->ListView1->selectedRow(), 0);
    QTest::keyClick(FrmListSong->ListView1, Qt::Key_Return);
    QVERIFY(!FrmListSong->isVisible());
    QCOMPARE(program.player()->URL(), MediaAddress(QStringLiteral(".\\VIDEO\\I Love You.avi")));
}

// In either list, the first Down with nothing selected picks the first row
// (a person who opens the queue and presses Down once means the first
// song); once a row is selected, Down moves on from it.
void TstWindows::firstDownSelectsTheFirstRow_data()
{
    QTest::addColumn<bool>("searchWindow");
    QTest::addColumn<int>("selectedBefore");
    QTest::addColumn<int>("downs");
    QTest::addColumn<int>("selectedAfter");

    for (bool search : {false, true}) {
        const QByteArray window = search ? "search: " : "queue: ";
        QTest::newRow(window + "first Down") << search << -1 << 1 << 0;
        QTest::newRow(window + "two Downs") << search << -1 << 2 << 1;
        QTest::newRow(window + "Down from row 1") << search << 1 << 1 << 2;
    }
}

void TstWindows::firstDownSelectsTheFirstRow()
{
    QFETCH(bool, searchWindow);
    QFETCH(int, selectedBefore);
    QFETCH(int, downs);
    QFETCH(int, selectedAfter);

    Program program(songs);
    TListItems &queue = FrmListSong->ListView1->items();
    for (const char *name : {"I Love You.avi", "Love Me Do.avi", "Rock #1 100%.avi"}) {
        const int row = queue.add();
        queue.setCaption(row, QString::fromLatin1(name));
    }
    TForm *window = searchWindow ? static_cast<TForm *>(FrmSong) : FrmListSong;
    TListView *list = searchWindow ? FrmSong->ListView1 : FrmListSong->ListView1;
    window->Show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    list->setSelectedRow(selectedBefore);
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->selectedRow(), selectedAfter);
}

// The help text, character for character, and Esc in it hides the window.
void TstWindows::aboutTextAndEscape()
{
    Program program(songs);
    const QString hyphens(92, u'-');
    const QStringList lines = {
        "About:", hyphens, "Product Name: Cantorar", "Version: 1.1.0", "", "",
        "Website: www.example.com", "", "Help:", hyphens,
        "F7          = Mute", "F8          = Volume -", "F9          = Volume +",
        "CRTL+P  = Pause", "CRTL+S  = Stop",
        "CTRL+B\t= Play the previous item", "CTRL+F\t= Play the next item",
        "ALT+A    = About", "ALT+P    = Play", "ALT+S    =  Find the Song",
        "ALT+D    = Show Song List", "ALT+C    = Sound Center", "ALT+L    =  Sound Left",
        "ALT+R    = Sound Right", "ALT+F    =  Full Screen", "ALT+F4  =  Exit Program"};
    QCOMPARE(FrmAbout->Memo1->toPlainText(), lines.join(u'\n'));
    QCOMPARE(FrmAbout->Label1->text(), QStringLiteral("Cantora 1.1.0"));

    FrmAbout->Show();
    QVERIFY(QTest::qWaitForWindowActive(FrmAbout));
    const QPoint placed = FrmAbout->pos();
    QTest::keyClicks(FrmAbout->Memo1, QStringLiteral("typing changes nothing"));
    QCOMPARE(FrmAbout->Memo1->toPlainText(), lines.join(u'\n'));
    QTest::keyClick(FrmAbout->Memo1, Qt::Key_Escape);
    QVERIFY(!FrmAbout->isVisible());
    FrmAbout->Show();
    QCOMPARE(FrmAbout->pos(), placed);
}

CANTORA_TEST_MAIN(TstWindows)
#include "tst_windows.moc"
