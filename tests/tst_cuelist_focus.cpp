// Cuelist's button and the keyboard: a keyboard user presses Space on the
// button, the box that follows closes, and Space again starts the next
// rebuild. Unlike tst_cuelist it makes its folders with Qt alone, so it
// runs on Windows (under wine) too, where the focus used to go nowhere.
#include "TestSupport.h"

#include "builder/Unit1.h"
#include "platform/Application.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QWindow>

class TestCuelistFocus final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void focusStaysAfterFinishedBox();
    void focusStaysAfterErrorBox();

private:
    // Space as the system delivers it: to the window, which hands it to
    // whichever control holds the focus. Returns the texts of the boxes that
    // opened, each answered as a user pressing OK would.
    QStringList pressSpace();
    void verifyButtonHoldsFocus();
};

void TestCuelistFocus::initTestCase()
{
    Application()->createForm(Form1);
    QVERIFY(Form1);
    Form1->Show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestCuelistFocus::init()
{
    // Each case starts as the window opens, whatever the case before left.
    Form1->Button1->setFocus();
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QCOMPARE(QApplication::focusWidget(), Form1->Button1);
}

void TestCuelistFocus::cleanupTestCase()
{
    delete Form1;
}

QStringList TestCuelistFocus::pressSpace()
{
    MessageBoxWatcher boxes;
    QTest::keyClick(Form1->windowHandle(), Qt::Key_Space);
    return boxes.texts;
}

void TestCuelistFocus::verifyButtonHoldsFocus()
{
    QVERIFY(Form1->Button1->isEnabled());
    // The control that takes the keys whenever the window is active.
    QCOMPARE(Form1->focusWidget(), Form1->Button1);
    // Windows, like X11's window managers, makes the window active again
    // as the box goes, at times a moment later; Qt's offscreen platform
    // leaves that to the user.
    if (!QTest::qWaitFor([] { return Form1->isActiveWindow(); }, 2000)) {
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }
    QCOMPARE(QApplication::focusWidget(), Form1->Button1);
}

// Proves: after the finished box closes, the button holds the keyboard
// focus, and a second Space press rebuilds the catalogue again.
void TestCuelistFocus::focusStaysAfterFinishedBox()
{
    TemporaryCurrentDir dir;
    dir.write(QStringLiteral("VIDEO/a.avi"), "x");

    QCOMPARE(pressSpace(), QStringList{"Add song finished."});
    QVERIFY(QFile::exists(QStringLiteral("Songs.list")));
    verifyButtonHoldsFocus();
    if (QTest::currentTestFailed())
        return;

    QVERIFY(QFile::remove(QStringLiteral("Songs.list")));
    QCOMPARE(pressSpace(), QStringList{"Add song finished."});
    QVERIFY(QFile::exists(QStringLiteral("Songs.list")));
}

// Proves: after the error box of a failed rebuild closes, the button holds
// the keyboard focus, and Space starts the next rebuild.
void TestCuelistFocus::focusStaysAfterErrorBox()
{
    TemporaryCurrentDir dir;
    dir.write(QStringLiteral("VIDEO/a.avi"), "x");
    // A folder where the new catalogue is written: the rebuild fails there,
    // on every system.
    QVERIFY(QDir().mkdir(QStringLiteral("Songs.list.new")));

    QCOMPARE(pressSpace().size(), 1);
    QVERIFY(!QFile::exists(QStringLiteral("Songs.list")));
    verifyButtonHoldsFocus();
    if (QTest::currentTestFailed())
        return;

    QVERIFY(QDir().rmdir(QStringLiteral("Songs.list.new")));
    QCOMPARE(pressSpace(), QStringList{"Add song finished."});
    QVERIFY(QFile::exists(QStringLiteral("Songs.list")));
}

CANTORA_TEST_MAIN(TestCuelistFocus)
#include "tst_cuelist_focus.moc"
