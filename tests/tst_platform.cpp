// The thin window layer: error box texts, the title rule, key codes, close
// and hide, the cue text and colour-key transparency.
#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/Keys.h"
#include "platform/TEdit.h"
#include "platform/TForm.h"
#include "TestSupport.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cerrno>
#include <memory>
#include <stdexcept>

class TstPlatform final : public QObject
{
    Q_OBJECT

private slots:
    void errorBoxText_data();
    void errorBoxText();
    void inOutErrorTexts_data();
    void inOutErrorTexts();
    void title_data();
    void title();
    void handlerErrorsShowTheBoxAndGoOn_data();
    void handlerErrorsShowTheBoxAndGoOn();
    void applicationErrorBox();
    void boxesShowTextAsItIs_data();
    void boxesShowTextAsItIs();
    void virtualKeys_data();
    void virtualKeys();
    void closeHidesAWindowThatIsNotTheMain();
    void failingCloseHandlerKeepsTheWindowOpen();
    void altF4ThatReachesTheWindowClosesIt_data();
    void altF4ThatReachesTheWindowClosesIt();
    void focusedButtonAnswersEnter_data();
    void focusedButtonAnswersEnter();
    void cueTextOnlyWhileUnfocused();
    void keyColourIsCutOut();
    void connectHandlerRunsEveryForm();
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

// Proves the title rule on the program file's own name: cut at its first
// ".", and every character after the first in lower case.
void TstPlatform::title_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::newRow("the programs' own name") << "Cantora" << "Cantora";
    QTest::newRow("capitals after the first") << "CUELIST" << "Cuelist";
    QTest::newRow("first letter kept as it is") << "cantora" << "cantora";
    QTest::newRow("cut at the dot") << "Cantora.exe" << "Cantora";
    QTest::newRow("cut at the first dot") << "KARAOKE.Night.v2.exe" << "Karaoke";
    QTest::newRow("space and capitals") << "McCoy Player.bin" << "Mccoy player";
    QTest::newRow("non-Latin capitals") << QString::fromUtf8("ÉCRAN.x") << QString::fromUtf8("Écran");
    QTest::newRow("one letter") << "X.y" << "X";
    QTest::newRow("dot first") << ".Cantora" << "";
}

void TstPlatform::title()
{
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    // The program file's name is read from the running file, so run a copy
    // under that name.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString program = dir.filePath(fileName);
#ifdef _WIN32
    // Windows starts only program files named .exe; the title ends at the
    // first dot, so the suffix changes no row's title.
    if (!program.endsWith(QLatin1String(".exe")))
        program += QLatin1String(".exe");
#endif
    QVERIFY(QFile::copy(QStringLiteral(CANTORA_PRINT_TITLE), program));
    QProcess run;
    run.start(program, {});
    QVERIFY2(run.waitForFinished(30000), qPrintable(run.errorString()));
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(run.readAllStandardOutput()), title);
}

namespace {

// A window whose handlers fail on every route where Qt calls into them, and
// which counts the keys that still reach its edit box.
class FailingForm final : public TForm
{
public:
    explicit FailingForm(QWidget *owner = nullptr)
        : TForm(owner)
    {
        auto *layout = new QVBoxLayout(this);
        Edit1 = new QLineEdit(this);
        Button1 = new QPushButton(QStringLiteral("Go"), this);
        layout->addWidget(Edit1);
        layout->addWidget(Button1);
        setOnKeyDown(Edit1, [](QObject *, quint16 &Key, TShiftState) {
            if (Key == Keys::F1)
                throw EListError(1);
        });
        setOnKeyPress(Edit1, [](QObject *, QChar &Key) {
            if (Key == u'!')
                throw EListError(2);
        });
        connectHandler(Button1, &QPushButton::clicked, this, [] { throw EListError(3); });
    }
    void FormCreate() override
    {
        if (failCreate)
            throw EListError(4);
    }

    static inline bool failCreate = false;
    QLineEdit *Edit1;
    QPushButton *Button1;
};

} // namespace

// An error that a handler lets out shows the critical box with the title,
// wherever Qt called the handler, and the program goes on: the same route
// fails again with a box of its own, and the window still takes keys.
void TstPlatform::handlerErrorsShowTheBoxAndGoOn_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("text");
    QTest::newRow("control key-down") << "keyDown" << "List index out of bounds (1)";
    QTest::newRow("control key press") << "keyPress" << "List index out of bounds (2)";
    QTest::newRow("click") << "click" << "List index out of bounds (3)";
    QTest::newRow("create handler") << "create" << "List index out of bounds (4)";
}

void TstPlatform::handlerErrorsShowTheBoxAndGoOn()
{
    QFETCH(QString, route);
    QFETCH(QString, text);
    MessageBoxWatcher boxes;
    FailingForm::failCreate = route == u"create";
    FailingForm *form = nullptr;
    Application()->createForm(form);
    const std::unique_ptr<FailingForm> owned(form);
    FailingForm::failCreate = false;
    QVERIFY(form);
    form->Show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    form->Edit1->setFocus();

    const auto fail = [&] {
        if (route == u"keyDown")
            QTest::keyClick(form->Edit1, Qt::Key_F1);
        else if (route == u"keyPress")
            QTest::keyClick(form->Edit1, '!');
        else if (route == u"click")
            QTest::mouseClick(form->Button1, Qt::LeftButton);
    };
    const int expected = route == u"create" ? 1 : 2;
    for (int time = 0; time < expected; ++time)
        fail();
    QTRY_COMPARE(boxes.texts.size(), expected);
    QCOMPARE(boxes.texts, QStringList(expected, text));
    QCOMPARE(boxes.titles.front(), QStringLiteral("tst_platform"));

    // A key-down that failed reached no control; the key press ran after it.
    QTest::keyClicks(form->Edit1, QStringLiteral("ok"));
    QCOMPARE(form->Edit1->text(), route == u"keyPress" ? QStringLiteral("!!ok") : QStringLiteral("ok"));
    QCOMPARE(boxes.texts.size(), expected);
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
#ifdef _WIN32
    // The module is the program file's name, which on Windows ends in .exe.
    const QString module = QStringLiteral("tst_platform.exe");
#else
    const QString module = QStringLiteral("tst_platform");
#endif
    QVERIFY2(lines[0].startsWith(QStringLiteral("Exception EOleException in module %1 at ").arg(module)),
             qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("The video player could not be started."));
}

// Every box shows a file name as the characters it holds, never as markup:
// a folder named "x<b>bold</b>" is reported with its brackets.
void TstPlatform::boxesShowTextAsItIs_data()
{
    QTest::addColumn<int>("box");
    QTest::newRow("error box") << 0;
    QTest::newRow("application error box") << 1;
    QTest::newRow("message box") << 2;
    QTest::newRow("information box") << 3;
}

void TstPlatform::boxesShowTextAsItIs()
{
    QFETCH(int, box);
    const QString name = QStringLiteral("/home/x<b>bold</b>/Songs.list");
    MessageBoxWatcher boxes;
    switch (box) {
    case 0:
        reportHandlerError(EInOutError(3, name));
        break;
    case 1:
        showApplicationError(EOleException(name));
        break;
    case 2:
        showMessage(name);
        break;
    default:
        showInformation(name);
        break;
    }
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].contains(name), qPrintable(boxes.texts[0]));
    QCOMPARE(boxes.asMarkup, QList<bool>{false});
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
#ifdef _WIN32
    // Windows names the physical key by its virtual-key code, whatever the
    // layout; the scan code column is X11's.
    const QKeyEvent event(QEvent::KeyPress, qtKey, Qt::AltModifier, 0, scanCode == 0 ? 0 : quint32(code), 0, text);
#else
    const QKeyEvent event(QEvent::KeyPress, qtKey, Qt::AltModifier, quint32(scanCode), 0, 0, text);
#endif
    QCOMPARE(int(Keys::virtualKey(&event)), code);
}

namespace {

class ClosingForm final : public TForm
{
public:
    bool failClose = false;
    bool consumeKeys = false;
    int closes = 0;
    int hides = 0;

    ClosingForm(QWidget *owner)
        : TForm(owner)
    {
        setKeyPreview(true);
    }

protected:
    void FormKeyDown(quint16 &Key, TShiftState Shift) override
    {
        Q_UNUSED(Shift);
        if (consumeKeys)
            Key = 0;
    }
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

// Alt+F4 that no window manager took closes the window, whichever of its
// controls has the focus; F4 alone or with another modifier does not, and
// neither does Alt+F4 that a key-down handler consumed.
void TstPlatform::altF4ThatReachesTheWindowClosesIt_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<int>("closes");
    QTest::newRow("Alt+F4") << int(Qt::AltModifier) << false << 1;
    QTest::newRow("Alt+F4 consumed by a handler") << int(Qt::AltModifier) << true << 0;
    QTest::newRow("F4") << int(Qt::NoModifier) << false << 0;
    QTest::newRow("Ctrl+F4") << int(Qt::ControlModifier) << false << 0;
    QTest::newRow("Alt+Shift+F4") << int(Qt::AltModifier | Qt::ShiftModifier) << false << 0;
}

void TstPlatform::altF4ThatReachesTheWindowClosesIt()
{
    QFETCH(int, modifiers);
    QFETCH(bool, consumed);
    QFETCH(int, closes);
    QWidget owner;
    ClosingForm window(&owner);
    window.consumeKeys = consumed;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("Create"), &window);
    layout->addWidget(button);
    window.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_F4, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(window.closes, closes);
    QCOMPARE(window.isVisible(), closes == 0);
}

// A focused push button is pressed by Enter, keypad Enter and Space; other
// keys, and Enter with a modifier, leave it alone.
void TstPlatform::focusedButtonAnswersEnter_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("clicks");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << 1;
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0;
    QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << 0;
}

void TstPlatform::focusedButtonAnswersEnter()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, clicks);
    TForm form;
    auto *layout = new QVBoxLayout(&form);
    auto *button = new QPushButton(QStringLiteral("Create"), &form);
    layout->addWidget(button);
    int clicked = 0;
    connect(button, &QPushButton::clicked, [&] { ++clicked; });
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    button->setFocus();
    QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(clicked, clicks);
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

namespace {

struct ValueReceiver final : QObject
{
    void withValue(int value) { member = value; }
    void withoutValue() { memberWithout = true; }
    int member = -1;
    bool memberWithout = false;
};

} // namespace

// Every form of handler that connectHandler binds runs when the signal
// comes, and the forms that take the signal's arguments get them: a
// callable that took them once compiled and was never run.
void TstPlatform::connectHandlerRunsEveryForm()
{
    QSpinBox box;
    ValueReceiver receiver;
    int callable = -1;
    bool callableWithout = false;
    connectHandler(&box, &QSpinBox::valueChanged, &receiver, &ValueReceiver::withValue);
    connectHandler(&box, &QSpinBox::valueChanged, &receiver, &ValueReceiver::withoutValue);
    connectHandler(&box, &QSpinBox::valueChanged, &receiver, [&](int value) { callable = value; });
    connectHandler(&box, &QSpinBox::valueChanged, &receiver, [&] { callableWithout = true; });
    box.setValue(7);
    QCOMPARE(receiver.member, 7);
    QVERIFY(receiver.memberWithout);
    QCOMPARE(callable, 7);
    QVERIFY(callableWithout);
}

