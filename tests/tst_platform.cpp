// The thin window layer: error box texts, the title rule, key codes, close
// and hide, the cue text and colour-key transparency.
#include "Errors.h"
#include "Keys.h"
#include "TEdit.h"
#include "TForm.h"
#include "TestSupport.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <stdexcept>

class TstPlatform final : public QObject
{
    Q_OBJECT

private slots:
    void errorBoxText_data();
    void errorBoxText();
    void inOutErrorTexts_data();
    void inOutErrorTexts();
    void title();
    void uncaughtErrorShowsTheBoxAndGoesOn();
    void applicationErrorBox();
    void virtualKeys_data();
    void virtualKeys();
    void closeHidesAWindowThatIsNotTheMain();
    void failingCloseHandlerKeepsTheWindowOpen();
    void cueTextOnlyWhileUnfocused();
    void keyColourIsCutOut();
};

// "." is appended only when the last character's code is above that of ".".
void TstPlatform::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Disk full" << "Disk full.";
    QTest::newRow("full stop kept single") << "Done." << "Done.";
    QTest::newRow("closing bracket is below") << "List index out of bounds (0)" << "List index out of bounds (0)";
    QTest::newRow("hyphen is below") << "a -" << "a -";
    QTest::newRow("slash is above") << "a/" << "a/.";
    QTest::newRow("Thai letter") << QString::fromUtf8("ก") << QString::fromUtf8("ก.");
    QTest::newRow("empty") << "" << "";
}

void TstPlatform::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(::errorBoxText(message), shown);
}

// errno maps to the codes whose texts the user knows; others show their number.
void TstPlatform::inOutErrorTexts_data()
{
    QTest::addColumn<int>("err");
    QTest::addColumn<QString>("text");
    QTest::newRow("ENOENT") << ENOENT << "The specified file was not found";
    QTest::newRow("ENOTDIR") << ENOTDIR << "Invalid file name - ./Songs.list";
    QTest::newRow("EMFILE") << EMFILE << "Too many open files";
    QTest::newRow("EACCES") << EACCES << "File access denied";
    QTest::newRow("EROFS") << EROFS << "File access denied";
    QTest::newRow("ENOSPC") << ENOSPC << "Disk full";
    QTest::newRow("EIO") << EIO << QStringLiteral("I/O error %1").arg(EIO);
}

void TstPlatform::inOutErrorTexts()
{
    QFETCH(int, err);
    QFETCH(QString, text);
    QCOMPARE(EInOutError::fromErrno(err, QStringLiteral("./Songs.list")).message(), text);
}

// The title is the program file's name cut at its first ".", the rest lower case.
void TstPlatform::title()
{
    QCOMPARE(TApplication::title(), QStringLiteral("tst_platform"));
}

// An error that leaves a handler shows the critical box with the title, and
// the loop goes on.
void TstPlatform::uncaughtErrorShowsTheBoxAndGoesOn()
{
    MessageBoxWatcher boxes;
    QPushButton button;
    connect(&button, &QPushButton::clicked, [] { throw EListError(1); });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTRY_COMPARE(boxes.texts.size(), 1);
    QCOMPARE(boxes.texts.front(), QStringLiteral("List index out of bounds (1)"));
    QCOMPARE(boxes.titles.front(), QStringLiteral("tst_platform"));
    QTest::mouseClick(&button, Qt::LeftButton);
    QTRY_COMPARE(boxes.texts.size(), 2);
}

// A window that cannot be built: "Application Error", the kind, the module,
// the message with one full stop, and exit code 1.
void TstPlatform::applicationErrorBox()
{
    MessageBoxWatcher boxes;
    QCOMPARE(showApplicationError(EOleException(QStringLiteral("The video player could not be started"))), 1);
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("Application Error")});
    const QStringList lines = boxes.texts.front().split(u'\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(QStringLiteral("Exception EOleException in module tst_platform at ")), qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("The video player could not be started."));
}

// Letters are named by their physical key, also under a non-Latin layout.
void TstPlatform::virtualKeys_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scanCode");
    QTest::addColumn<int>("code");
    QTest::newRow("s") << int(Qt::Key_S) << "s" << 39 << int('S');
    QTest::newRow("S with caps") << int(Qt::Key_S) << "S" << 39 << int('S');
    QTest::newRow("Thai S key") << 0x0E2B << QString(QChar(0x0E2B)) << 39 << int('S');
    QTest::newRow("Thai A key") << 0x0E1F << QString(QChar(0x0E1F)) << 38 << int('A');
    QTest::newRow("Thai key, no scan code") << 0x0E2B << QString(QChar(0x0E2B)) << 0 << 0;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << "\x1b" << 9 << 27;
    QTest::newRow("Return") << int(Qt::Key_Return) << "\r" << 36 << 13;
    QTest::newRow("F7") << int(Qt::Key_F7) << "" << 73 << 118;
}

void TstPlatform::virtualKeys()
{
    QFETCH(int, qtKey);
    QFETCH(QString, text);
    QFETCH(int, scanCode);
    QFETCH(int, code);
    const QKeyEvent event(QEvent::KeyPress, qtKey, Qt::AltModifier, quint32(scanCode), 0, 0, text);
    QCOMPARE(int(Keys::virtualKey(&event)), code);
}

namespace {

class ClosingForm final : public TForm
{
public:
    using TForm::TForm;
    bool failClose = false;
    int closes = 0;
    int hides = 0;

protected:
    void FormClose(TCloseAction &Action) override
    {
        Q_UNUSED(Action);
        ++closes;
        if (failClose)
            throw EOleException(QStringLiteral("stop refused"));
    }
    void FormHide() override { ++hides; }
};

} // namespace

// Closing an owned window runs its close handler and hides it: it is not destroyed.
void TstPlatform::closeHidesAWindowThatIsNotTheMain()
{
    QWidget owner;
    ClosingForm window(&owner);
    auto *form = &window;
    form->Show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QVERIFY(form->close());
    QVERIFY(!form->isVisible());
    QCOMPARE(form->closes, 1);
    QCOMPARE(form->hides, 1);
    form->Show();
    QVERIFY(form->isVisible());
}

// A close handler that fails shows the error box, and the window stays open.
void TstPlatform::failingCloseHandlerKeepsTheWindowOpen()
{
    MessageBoxWatcher boxes;
    QWidget owner;
    ClosingForm window(&owner);
    auto *form = &window;
    form->failClose = true;
    form->Show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    form->close();
    QTRY_COMPARE(boxes.texts, QStringList{QStringLiteral("stop refused.")});
    QVERIFY(form->isVisible());
    QCOMPARE(form->hides, 0);
}

// The cue text shows only while the box is empty and does not have the focus.
void TstPlatform::cueTextOnlyWhileUnfocused()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new TEdit;
    auto *other = new QLineEdit;
    layout->addWidget(edit);
    layout->addWidget(other);
    edit->setTextHint(QStringLiteral("hint"));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(edit->placeholderText(), QStringLiteral("hint"));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(edit->placeholderText(), QString());
    other->setFocus();
    QTRY_COMPARE(edit->placeholderText(), QStringLiteral("hint"));
}

// Pixels of the key colour are cut out of the window; the rest stays, and
// the cut-out follows the content when it changes.
void TstPlatform::keyColourIsCutOut()
{
    TForm form;
    form.resize(100, 50);
    form.setStyleSheet(QStringLiteral("TForm { background: #ffffff; }"));
    form.setAttribute(Qt::WA_StyledBackground);
    auto *label = new QLabel(&form);
    label->setGeometry(10, 10, 30, 20);
    label->setStyleSheet(QStringLiteral("background: #0000ff;"));
    form.setTransparentColor(Qt::white);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.updateTransparency();
    QVERIFY(form.mask().contains(QPoint(20, 20)));
    QVERIFY(!form.mask().contains(QPoint(80, 40)));

    label->move(60, 25);
    QTRY_VERIFY(form.mask().contains(QPoint(70, 35)));
    QVERIFY(!form.mask().contains(QPoint(20, 20)));

    label->hide();
    QTRY_VERIFY(!form.mask().contains(QPoint(70, 35)));
    QVERIFY(!form.mask().isEmpty()); // an empty mask would show the whole window
}

CANTORA_TEST_MAIN(TstPlatform)
#include "tst_platform.moc"
