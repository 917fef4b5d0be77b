// Cuelist: its window, and the catalogue that a click on its button writes
// from real folder trees.
#include "CatalogueLines.h"
#include "TestSupport.h"

#include "builder/CatalogueWalk.h"
#include "builder/LeftOutReport.h"
#include "builder/Unit1.h"
#include "catalogue/SongList.h"
#include "platform/Errors.h"
#include "platform/TListView.h"
#include "player/windows/SongCatalogue.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGlyphRun>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cerrno>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

namespace {

const QString Thai = QStringLiteral("\u0E04\u0E39\u0E48\u0E04\u0E2D\u0E07");
// Every box's caption: the title of the program file, which this test
// program shares with Cuelist (see CMakeLists.txt).
const QString Caption = QStringLiteral("Cuelist");

// Makes the entries below the current folder: "x/" a folder, "x -> target"
// a symbolic link, anything else a small file.
void makeTree(const QStringList &entries)
{
    for (const QString &entry : entries) {
        if (entry.endsWith(u'/')) {
            QVERIFY(QDir().mkpath(entry));
        } else if (const qsizetype arrow = entry.indexOf(QStringLiteral(" -> ")); arrow >= 0) {
            const QString link = entry.left(arrow);
            QDir().mkpath(QFileInfo(link).path());
            QVERIFY(QFile::link(entry.mid(arrow + 4), link));
        } else {
            QDir().mkpath(QFileInfo(entry).path());
            QFile file(entry);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
    }
}

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray readCatalogue()
{
    return readFile(QStringLiteral("Songs.list"));
}

// Where a rebuild writes before its catalogue takes the old one's place.
const QString NewCatalogue = QStringLiteral("Songs.list.new");

// UTF-8 as text, a leading U+FEFF kept: it may begin a name.
QString textOf(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(bytes);
}

// Makes files and folders whose names are any bytes but "/" ("x/" a
// folder), one level at a time from an open folder, so that paths longer
// than the system takes in one piece can be made too.
void makeRawTree(const QList<QByteArray> &entries)
{
    for (const QByteArray &entry : entries) {
        const QList<QByteArray> parts = entry.split('/');
        int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0);
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            QVERIFY(::mkdirat(folder, parts[i].constData(), 0755) == 0 || errno == EEXIST);
            const int next = ::openat(folder, parts[i].constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            folder = next;
            QVERIFY2(folder >= 0, parts[i].constData());
        }
        if (!parts.back().isEmpty()) {
            const int fd = ::openat(folder, parts.back().constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY2(fd >= 0, parts.back().constData());
            ::close(fd);
        }
        ::close(folder);
    }
}

// Removes VIDEO when the test ends, however it ends: Qt cannot remove
// names that are not UTF-8 or paths beyond the system's limit; rm can.
class RemoveVideoAtEnd final
{
public:
    RemoveVideoAtEnd() = default;
    ~RemoveVideoAtEnd() { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("VIDEO")}); }
    RemoveVideoAtEnd(const RemoveVideoAtEnd &) = delete;
    RemoveVideoAtEnd &operator=(const RemoveVideoAtEnd &) = delete;
};

// The song path's part of a catalogue line as a path for the system.
QByteArray systemPathOf(const QByteArray &songPath)
{
    QByteArray path = songPath;
    path.replace('\\', '/');
    return path;
}

// Makes Songs.list unwritable and undeletable, even for root, while it lives.
class WriteProtected final
{
public:
    WriteProtected()
    {
#ifdef FS_IOC_SETFLAGS
        // The immutable flag stops root too, where the file system has it.
        const int fd = ::open("Songs.list", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
        if (m_immutable)
            return;
#endif
        // Otherwise permissions, which root overrides.
        if (::geteuid() != 0) {
            m_modes = ::chmod("Songs.list", 0444) == 0 && ::chmod(".", 0555) == 0;
        }
    }
    ~WriteProtected()
    {
#ifdef FS_IOC_SETFLAGS
        if (m_immutable) {
            const int fd = ::open("Songs.list", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
#endif
        if (m_modes) {
            ::chmod(".", 0755);
            ::chmod("Songs.list", 0644);
        }
    }
    WriteProtected(const WriteProtected &) = delete;
    WriteProtected &operator=(const WriteProtected &) = delete;

    bool works() const { return m_immutable || m_modes; }

private:
    bool m_immutable = false;
    bool m_modes = false;
};

// Takes the place of the desktop's browser for web addresses.
class UrlRecorder final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};

// What each message box looked like, and what the button showed, when the
// box opened.
class BoxObserver final : public QObject
{
public:
    struct Seen {
        QMessageBox::Icon icon;
        QString buttonCaption;
        bool buttonEnabled;
    };
    QList<Seen> seen;

    BoxObserver() { qApp->installEventFilter(this); }
    ~BoxObserver() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched))
                seen << Seen{box->icon(), Form1->Button1->text(), Form1->Button1->isEnabled()};
        }
        return false;
    }
};

} // namespace

class TestCuelist final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void window();
    void layout_data();
    void layout();
    void helpText();
    void thaiRenders();
    void link();

    void walk_data();
    void walk();
    void walkFeedsTheSink_data();
    void walkFeedsTheSink();
    void rebuildStartsAfresh();
    void linksAreFollowedButNeverLooped();
    void namesTheCatalogueCannotHold_data();
    void namesTheCatalogueCannotHold();
    void leftOutNamesAreListedInPathOrder();
    void unwritableCatalogue();
    void roundTrip();
    void headlessRebuild();

private:
    // A user's click on Button1, with every box that opens answered; returns
    // their texts.
    QStringList clickButton();
    void verifyIdle();

    QStringList m_titles;
    QList<BoxObserver::Seen> m_seen;
};

void TestCuelist::initTestCase()
{
    QVERIFY2(QFileInfo(QCoreApplication::applicationFilePath()).fileName() == QLatin1String("Cuelist"),
             "run the test program as built, under the name Cuelist");
    Application()->createForm(Form1);
    QVERIFY(Form1);
    Form1->Show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestCuelist::cleanupTestCase()
{
    delete Form1;
}

QStringList TestCuelist::clickButton()
{
    BoxObserver observer;
    MessageBoxWatcher boxes;
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    m_titles = boxes.titles;
    m_seen = observer.seen;
    return boxes.texts;
}

void TestCuelist::verifyIdle()
{
    QCOMPARE(Form1->Button1->text(), QStringLiteral("Create Video List"));
    QVERIFY(Form1->Button1->isEnabled());
}

// The window is a fixed dialog of the given client size, centred, with only
// a close box, and the button holds the focus.
void TestCuelist::window()
{
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Add Song to Cantora 1.1.0"));
    QCOMPARE(Form1->size(), QSize(435, 321));
    QCOMPARE(Form1->minimumSize(), QSize(435, 321));
    QCOMPARE(Form1->maximumSize(), QSize(435, 321));
    const Qt::WindowFlags flags = Form1->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    const QPoint centre = Form1->screen()->availableGeometry().center();
    QVERIFY((Form1->geometry().center() - centre).manhattanLength() <= 2);
    QCOMPARE(QApplication::focusWidget(), Form1->Button1);
    QVERIFY(!Form1->Memo1->isEnabled());
    QCOMPARE(Form1->Memo1->frameShape(), QFrame::NoFrame);
    // The whole help text shows at once, its last line included.
    QPlainTextEdit *memo = Form1->Memo1;
    const QRect last = memo->cursorRect(QTextCursor(memo->document()->lastBlock()));
    QVERIFY2(last.bottom() < memo->viewport()->height(), qPrintable(QString::number(last.bottom())));
    QCOMPARE(Form1->Button1->text(), QStringLiteral("Create Video List"));
    QVERIFY(Form1->Button1->font().bold());
    QCOMPARE(Form1->Label1->text(), QStringLiteral("www.example.com"));
    QCOMPARE(Form1->Label1->palette().color(Form1->Label1->foregroundRole()), QColor(0, 128, 0));
    QCOMPARE(Form1->Label1->cursor().shape(), Qt::PointingHandCursor);
}

void TestCuelist::layout_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QSize>("size"); // empty: sized to its text
    QTest::addColumn<int>("pixelSize");

    QTest::newRow("Memo1") << "Memo1" << QPoint(8, 16) << QSize(409, 219) << 11;
    QTest::newRow("Label1") << "Label1" << QPoint(137, 241) << QSize() << 19;
    QTest::newRow("Button1") << "Button1" << QPoint(120, 272) << QSize(177, 41) << 11;
}

// Each control stands where the design puts it, in its font's pixel height.
void TestCuelist::layout()
{
    QFETCH(QString, control);
    QFETCH(QPoint, position);
    QFETCH(QSize, size);
    QFETCH(int, pixelSize);

    auto *widget = Form1->findChild<QWidget *>(control);
    QVERIFY(widget);
    QCOMPARE(widget->pos(), position);
    if (size.isValid())
        QCOMPARE(widget->size(), size);
    else
        QCOMPARE(widget->size(), widget->sizeHint());
    QCOMPARE(widget->font().pixelSize(), pixelSize);
}

// The help text holds its sixteen lines exactly, blanks included.
void TestCuelist::helpText()
{
    const QStringList lines{
        "Help:",
        QString(100, u'-'),
        "1. Define your video file name in format : xxxxxx [xxxx].filetype",
        "     Example:",
        QString(19, u' ') + Thai + " [khou kong].avi",
        "    Or on your need.",
        "",
        "2. Copy video files to VIDEO folder ",
        "3. Press button [Create Video List]",
        "4. Open Cantora program",
        "",
        "If you have any question, Please visit my website",
        "",
        "ENJOY!",
        "",
        "THANK YOU.",
    };
    QCOMPARE(Form1->Memo1->toPlainText().split(u'\n'), lines);
}

// The Thai word of the help text is drawn with real glyphs, not boxes.
void TestCuelist::thaiRenders()
{
    QTextLayout layout(Thai, Form1->Memo1->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    QVERIFY(!runs.isEmpty());
    for (const QGlyphRun &run : runs) {
        for (quint32 glyph : run.glyphIndexes())
            QVERIFY2(glyph != 0, qPrintable(run.rawFont().familyName()));
    }
}

// The pointer over the link underlines it, leaving makes it plain, and a
// click opens the maker's page as a web address.
void TestCuelist::link()
{
    QLabel *label = Form1->Label1;
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(label, &enter);
    QVERIFY(label->font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    QVERIFY(!label->font().underline());
    QCOMPARE(label->font().pixelSize(), 19);

    UrlRecorder browser;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    QTest::mouseClick(label, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(browser.urls.size(), 1);
    QCOMPARE(browser.urls.front().host(), QStringLiteral("www.example.com"));
}

void TestCuelist::walk_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("lines"); // in any order; the order is the file system's

    QTest::newRow("no VIDEO folder") << QStringList{"other/x.avi"} << QStringList();
    QTest::newRow("only empty folders") << QStringList{"VIDEO/a/", "VIDEO/b/c/"} << QStringList();
    QTest::newRow("nested") << QStringList{"VIDEO/x.avi", "VIDEO/sub/z.avi", "VIDEO/y.avi", "VIDEO/a/b/deep.mp4",
                                           "VIDEO/a/top.avi", "VIDEO/empty/"}
                            << QStringList{"x.avi;.\\VIDEO\\x.avi", "z.avi;.\\VIDEO\\sub\\z.avi",
                                           "y.avi;.\\VIDEO\\y.avi", "deep.mp4;.\\VIDEO\\a\\b\\deep.mp4",
                                           "top.avi;.\\VIDEO\\a\\top.avi"};
    QTest::newRow("every kind of file") << QStringList{"VIDEO/.hidden", "VIDEO/README", "VIDEO/cover.jpg",
                                                       "VIDEO/.dir/notes.txt"}
                                        << QStringList{".hidden;.\\VIDEO\\.hidden", "README;.\\VIDEO\\README",
                                                       "cover.jpg;.\\VIDEO\\cover.jpg",
                                                       "notes.txt;.\\VIDEO\\.dir\\notes.txt"};
    QTest::newRow("Thai and ;") << QStringList{"VIDEO/" + Thai + " [khou kong].avi", "VIDEO/a;b.avi",
                                               "VIDEO/" + Thai + "/" + Thai + ".mp4"}
                                << QStringList{Thai + " [khou kong].avi;.\\VIDEO\\" + Thai + " [khou kong].avi",
                                               "a;b.avi;.\\VIDEO\\a;b.avi",
                                               Thai + ".mp4;.\\VIDEO\\" + Thai + "\\" + Thai + ".mp4"};
}

// A click writes one line per file below VIDEO, depth first in the file
// system's order, ends with the finished box and leaves the button idle.
// Nothing of the catalogue before survives, not even without VIDEO, and
// nothing is left beside it.
void TestCuelist::walk()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, lines);

    TemporaryCurrentDir dir;
    dir.write(QStringLiteral("Songs.list"), "old.avi;.\\VIDEO\\old.avi\r\n");
    makeTree(tree);
    const QStringList inOrder = CatalogueLines::walk(dir.path());

    QCOMPARE(clickButton(), QStringList{"Add song finished."});
    QCOMPARE(m_titles, QStringList{Caption});
    // The button turns idle only once the finished box is closed.
    QCOMPARE(m_seen.size(), 1);
    QCOMPARE(m_seen[0].icon, QMessageBox::NoIcon);
    QCOMPARE(m_seen[0].buttonCaption, QStringLiteral("Creating..."));
    QVERIFY(!m_seen[0].buttonEnabled);
    verifyIdle();

    const QByteArray bytes = readCatalogue();
    QCOMPARE(bytes, CatalogueLines::bytes(inOrder));
    QVERIFY(!QFile::exists(NewCatalogue));
    QStringList written = CatalogueLines::split(bytes);
    written.sort();
    lines.sort();
    QCOMPARE(written, lines);
}

void TestCuelist::walkFeedsTheSink_data()
{
    walk_data();
}

// The walk hands its sink each line as the catalogue holds it, line end
// included, one call per file in the file system's order, and writes no
// file of its own.
void TestCuelist::walkFeedsTheSink()
{
    QFETCH(QStringList, tree);

    TemporaryCurrentDir dir;
    makeTree(tree);
    QList<QByteArray> expected;
    for (const QString &line : CatalogueLines::walk(dir.path()))
        expected << CatalogueLines::bytes({line});

    QList<QByteArray> fed;
    CatalogueWalk walk;
    walk.restart([&fed](QByteArrayView line) { fed << line.toByteArray(); });
    walk.scan(QStringLiteral(".\\VIDEO"));
    QCOMPARE(fed, expected);
    QVERIFY(walk.leftOut().message().isEmpty());
    QVERIFY(!QFile::exists(QStringLiteral("Songs.list")));
    QVERIFY(!QFile::exists(NewCatalogue));
}

// Every rebuild starts from an empty file: a second one gives the same bytes,
// and files removed meanwhile are gone from the catalogue.
void TestCuelist::rebuildStartsAfresh()
{
    TemporaryCurrentDir dir;
    makeTree({"VIDEO/a.avi", "VIDEO/sub/b.avi", "VIDEO/c.avi"});

    clickButton();
    const QByteArray first = readCatalogue();
    QCOMPARE(CatalogueLines::split(first).size(), 3);
    clickButton();
    QCOMPARE(readCatalogue(), first);

    QVERIFY(QFile::remove(QStringLiteral("VIDEO/sub/b.avi")));
    clickButton();
    const QByteArray after = readCatalogue();
    QCOMPARE(after, CatalogueLines::bytes(CatalogueLines::walk(dir.path())));
    QVERIFY(!after.contains("b.avi"));
    QCOMPARE(CatalogueLines::split(after).size(), 2);
}

// Links to folders are walked like the folders, but a folder met before,
// such as one open up the walk, is not entered again.
void TestCuelist::linksAreFollowedButNeverLooped()
{
    TemporaryCurrentDir dir;
    makeTree({"VIDEO/x.avi", "VIDEO/a/y.avi", "VIDEO/a/up -> ..", "VIDEO/self -> .", "outside/z.avi",
              "VIDEO/linked -> ../outside", "VIDEO/song.avi -> ../outside/z.avi"});

    QCOMPARE(clickButton(), QStringList{"Add song finished."});
    QStringList written = CatalogueLines::split(readCatalogue());
    written.sort();
    QStringList expected{"x.avi;.\\VIDEO\\x.avi", "y.avi;.\\VIDEO\\a\\y.avi", "z.avi;.\\VIDEO\\linked\\z.avi",
                         "song.avi;.\\VIDEO\\song.avi"};
    expected.sort();
    QCOMPARE(written, expected);
}

void TestCuelist::namesTheCatalogueCannotHold_data()
{
    QTest::addColumn<QList<QByteArray>>("tree");  // made besides the songs every row has
    QTest::addColumn<QStringList>("kept");        // lines besides those of those songs
    QTest::addColumn<QString>("leftOut");         // how the second box starts; empty: no box
    QTest::addColumn<QStringList>("shown");       // patterns of the paths it lists
    QTest::addColumn<int>("more");                // left out but not listed

    const auto exactly = [](const QString &path) { return QRegularExpression::escape(path); };
    QTest::newRow("CR in a file name") << QList<QByteArray>{"VIDEO/cr\rname.mp4"} << QStringList()
                                       << "1 file was" << QStringList{exactly(".\\VIDEO\\cr\\rname.mp4")} << 0;
    QTest::newRow("LF in a file name, one folder down")
        << QList<QByteArray>{"VIDEO/sub/lf\nname.avi"} << QStringList() << "1 file was"
        << QStringList{exactly(".\\VIDEO\\sub\\lf\\nname.avi")} << 0;
    QTest::newRow("Ctrl+Z in a file name") << QList<QByteArray>{"VIDEO/z\x1Aname.avi"} << QStringList()
                                           << "1 file was" << QStringList{exactly(".\\VIDEO\\z\\x1Aname.avi")} << 0;
    QTest::newRow("backslash in a file name") << QList<QByteArray>{"VIDEO/back\\slash.avi"} << QStringList()
                                              << "1 file was" << QStringList{exactly(".\\VIDEO\\back\\\\slash.avi")}
                                              << 0;
    QTest::newRow("Latin-1 bytes") << QList<QByteArray>{"VIDEO/caf\xE9.avi"} << QStringList() << "1 file was"
                                   << QStringList{exactly(".\\VIDEO\\caf\\xE9.avi")} << 0;
    QTest::newRow("a folder with a line break, and all it holds")
        << QList<QByteArray>{"VIDEO/bad\nfolder/inside.avi", "VIDEO/bad\nfolder/deeper/more.avi"} << QStringList()
        << "1 folder was" << QStringList{exactly(".\\VIDEO\\bad\\nfolder\\")} << 0;

    // Sixteen levels of 250 bytes make a folder path of 4,023 bytes: a short
    // name still fits below PATH_MAX (4,096 with its closing zero), a name
    // of 100 bytes does not, for a file or a folder.
    QByteArray deep = "VIDEO/";
    QString deepPath = QStringLiteral(".\\VIDEO");
    for (int i = 0; i < 16; ++i) {
        deep += QByteArray(250, 'd') + '/';
        deepPath += u'\\' + QString(250, u'd');
    }
    const QString longFile = QString(96, u'l') + QStringLiteral(".avi");
    const QString longFolder(100, u'f');
    QTest::newRow("paths longer than the system takes")
        << QList<QByteArray>{deep + "ok.avi", deep + longFile.toLatin1(), deep + longFolder.toLatin1() + "/x.avi"}
        << QStringList{"ok.avi;" + deepPath + "\\ok.avi"} << "1 file and 1 folder were"
        << QStringList{"^\\.\\\\VIDEO\\\\d+\u2026d+\\\\" + longFile + "$",
                       "^\\.\\\\VIDEO\\\\d+\u2026d+\\\\" + longFolder + "\\\\$"}
        << 0;

    QList<QByteArray> twelve;
    QStringList twelveShown;
    for (int i = 1; i <= 12; ++i) {
        twelve << "VIDEO/" + QByteArray::number(i) + "\r.avi";
        twelveShown << exactly(QStringLiteral(".\\VIDEO\\%1\\r.avi").arg(i));
    }
    QTest::newRow("twelve such names, ten listed") << twelve << QStringList() << "12 files were" << twelveShown << 2;

    // What the catalogue can hold stays in it.
    QTest::newRow("; is written unchanged") << QList<QByteArray>{"VIDEO/a;b.avi"}
                                            << QStringList{"a;b.avi;.\\VIDEO\\a;b.avi"} << QString() << QStringList()
                                            << 0;
    QTest::newRow("a tab is text") << QList<QByteArray>{"VIDEO/tab\tname.avi"}
                                   << QStringList{"tab\tname.avi;.\\VIDEO\\tab\tname.avi"} << QString()
                                   << QStringList() << 0;
    QTest::newRow("a leading U+FEFF is part of the name")
        << QList<QByteArray>{"VIDEO/\xEF\xBB\xBF" "bom.avi"}
        << QStringList{QStringLiteral("\uFEFFbom.avi;.\\VIDEO\\\uFEFFbom.avi")} << QString() << QStringList() << 0;
}

// A name that the catalogue cannot hold is left out, and a folder with all
// it holds: every line written is valid UTF-8, whole, and leads to its own
// file, and every other song loads. A second box, with the information
// icon, says how many were left out and lists up to ten of them.
void TestCuelist::namesTheCatalogueCannotHold()
{
    QFETCH(QList<QByteArray>, tree);
    QFETCH(QStringList, kept);
    QFETCH(QString, leftOut);
    QFETCH(QStringList, shown);
    QFETCH(int, more);

    TemporaryCurrentDir dir;
    RemoveVideoAtEnd removeVideo;
    makeRawTree(QList<QByteArray>{"VIDEO/good.avi", "VIDEO/sub/" + Thai.toUtf8() + ".mp4"} + tree);
    QStringList expected = kept;
    expected << "good.avi;.\\VIDEO\\good.avi" << Thai + ".mp4;.\\VIDEO\\sub\\" + Thai + ".mp4";

    const QStringList boxes = clickButton();
    verifyIdle();
    QVERIFY(!boxes.isEmpty());
    QCOMPARE(boxes.front(), QStringLiteral("Add song finished."));
    if (leftOut.isEmpty()) {
        QCOMPARE(boxes.size(), 1);
    } else {
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(m_titles, QStringList(2, Caption));
        QCOMPARE(m_seen[0].icon, QMessageBox::NoIcon);
        QCOMPARE(m_seen[1].icon, QMessageBox::Information);
        const QString &message = boxes[1];
        QVERIFY2(message.startsWith(leftOut + u' '), qPrintable(message));
        QStringList listed = message.split(u'\n').filter(QRegularExpression(QStringLiteral("^\\.\\\\VIDEO\\\\")));
        QCOMPARE(listed.size(), shown.size() - more);
        for (const QString &pattern : shown) {
            const QRegularExpression path(pattern);
            QVERIFY(path.isValid());
            listed.removeIf([&](const QString &line) { return path.match(line).hasMatch(); });
        }
        QVERIFY2(listed.isEmpty(), qPrintable(listed.join(u'\n')));
        QCOMPARE(message.contains(QStringLiteral("%1 more").arg(more)), more > 0);
    }

    // Valid UTF-8, CR LF after every line, and no other line break or
    // Ctrl+Z anywhere.
    const QByteArray bytes = readCatalogue();
    QVERIFY(QByteArrayView(bytes).isValidUtf8());
    QVERIFY(bytes.endsWith("\r\n"));
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    for (QByteArray &line : lines) {
        QVERIFY(line.endsWith('\r'));
        line.chop(1);
        QVERIFY2(!line.contains('\r') && !line.contains('\x1A'), line.constData());
        // Each line names its own file, which is there.
        const qsizetype path = line.indexOf(";.\\VIDEO\\");
        QVERIFY2(path > 0, line.constData());
        const QByteArray name = line.left(path);
        const QByteArray songPath = line.mid(path + 1);
        QVERIFY2(songPath.endsWith('\\' + name), line.constData());
        struct stat info;
        QVERIFY2(::stat(systemPathOf(songPath).constData(), &info) == 0 && S_ISREG(info.st_mode), line.constData());
    }
    QStringList written = CatalogueLines::split(bytes);
    written.sort();
    expected.sort();
    QCOMPARE(written, expected);

    // Every song loads, with its path; a name holding ";" splits as it
    // always has. The reader takes a U+FEFF at the very start of the file
    // for a byte-order mark, so only a path keeps one there.
    TListView view;
    LoadSongList(&view, QStringLiteral("./Songs.list"));
    const Catalogue::SongRows &songs = SongListOf(&view).rows();
    QCOMPARE(songs.count(), int(lines.size()));
    for (int row = 0; row < songs.count(); ++row) {
        const QString line = textOf(lines[row]);
        const qsizetype path = line.indexOf(QStringLiteral(";.\\VIDEO\\"));
        if (line.left(path).contains(u';'))
            continue;
        QCOMPARE(songs.subItem(row, 0), line.mid(path + 1));
        QString name = line.left(path);
        if (row == 0 && name.startsWith(QChar(0xFEFF)))
            name.remove(0, 1);
        QCOMPARE(songs.caption(row), name);
    }
}

// A catalogue that cannot be replaced gives the access error in the error
// box, titled like every box of the program, and the button turns idle again.
// The names left out are listed in the order of their paths, letter case
// aside, whatever order the walk met them in: the first ten of them, with
// the count of the rest.
void TestCuelist::leftOutNamesAreListedInPathOrder()
{
    LeftOutReport report;
    const QList<std::pair<QString, QByteArray>> met = {
        {".\\VIDEO\\pop", "z\r.avi"}, {".\\VIDEO", "b\r.avi"},     {".\\VIDEO\\Pop", "a\r.avi"},
        {".\\VIDEO", "C\r.avi"},      {".\\VIDEO\\pop", "y\r.avi"}, {".\\VIDEO", "a\r.avi"},
        {".\\VIDEO\\rock", "1\r.avi"}, {".\\VIDEO", "B\r.avi"},     {".\\VIDEO\\pop", "b\r.avi"},
        {".\\VIDEO\\rock", "0\r.avi"}, {".\\VIDEO", "d\r.avi"},     {".\\VIDEO\\pop", "x\r.avi"},
    };
    for (const auto &[folder, name] : met)
        report.note(folder, name, false);
    const QStringList listed =
        report.message().split(u'\n').filter(QRegularExpression(QStringLiteral("^\\.\\\\VIDEO\\\\")));
    const QStringList expected = {
        ".\\VIDEO\\a\\r.avi",   ".\\VIDEO\\B\\r.avi",   ".\\VIDEO\\b\\r.avi",   ".\\VIDEO\\C\\r.avi",
        ".\\VIDEO\\d\\r.avi",   ".\\VIDEO\\Pop\\a\\r.avi", ".\\VIDEO\\pop\\b\\r.avi", ".\\VIDEO\\pop\\x\\r.avi",
        ".\\VIDEO\\pop\\y\\r.avi", ".\\VIDEO\\pop\\z\\r.avi",
    };
    QCOMPARE(listed, expected);
    QVERIFY(report.message().endsWith(QStringLiteral("\u2026 and 2 more.")));
}

void TestCuelist::unwritableCatalogue()
{
    TemporaryCurrentDir dir;
    makeTree({"VIDEO/a.avi"});
    clickButton();
    const QByteArray before = readCatalogue();

    WriteProtected protect;
    if (!protect.works())
        QSKIP("Neither the immutable flag nor file modes can stop writing here");
    QCOMPARE(clickButton(), QStringList{"File access denied."});
    QCOMPARE(m_titles, QStringList{Caption});
    QCOMPARE(m_seen.size(), 1);
    QCOMPARE(m_seen[0].icon, QMessageBox::Critical);
    verifyIdle();
    QCOMPARE(readCatalogue(), before);
    QVERIFY(!QFile::exists(NewCatalogue));
}

// Whatever the builder lists, the player loads back: same names, same paths,
// same order.
void TestCuelist::roundTrip()
{
    TemporaryCurrentDir dir;
    makeTree({"VIDEO/Don't Stop.avi", "VIDEO/Rock 'n' Roll.avi", "VIDEO/" + Thai + " [khou kong].avi",
              "VIDEO/  with  spaces .mp4", "VIDEO/Say \"Hi\".avi", "VIDEO/Rock'n/Song.avi",
              "VIDEO/Thai " + Thai + "/x y.avi", "VIDEO/100% #1.mp4"});
    QCOMPARE(clickButton(), QStringList{"Add song finished."});

    TListView view;
    LoadSongList(&view, QStringLiteral("./Songs.list"));
    QList<QStringList> loaded;
    const Catalogue::SongRows &songs = SongListOf(&view).rows();
    for (int row = 0; row < songs.count(); ++row)
        loaded << QStringList{songs.caption(row), songs.subItem(row, 0)};
    QList<QStringList> listed;
    for (const QString &line : CatalogueLines::walk(dir.path())) {
        const qsizetype semicolon = line.indexOf(u';');
        listed << QStringList{line.left(semicolon), line.mid(semicolon + 1)};
    }
    QCOMPARE(loaded.size(), 8);
    QCOMPARE(loaded, listed);
}

// The headless tool writes the same catalogue as the button, names on its
// error output what it left out, and reports a failure with its exit code.
void TestCuelist::headlessRebuild()
{
    const QString tool = qEnvironmentVariable("CANTORA_TEST_BINARY_DIR") + QStringLiteral("/builder/cuelist-rebuild");
    if (!QFileInfo(tool).isExecutable())
        QSKIP("cuelist-rebuild is not built");

    TemporaryCurrentDir dir;
    makeTree({"VIDEO/a.avi", "VIDEO/sub/b.avi", "VIDEO/" + Thai + ".avi", "VIDEO/sub/back\\slash.avi"});
    clickButton();
    const QByteArray byButton = readCatalogue();
    QCOMPARE(CatalogueLines::split(byButton).size(), 3);
    dir.write(QStringLiteral("Songs.list"), "old;.\\VIDEO\\old\r\n");

    QProcess run;
    run.start(tool, {});
    QVERIFY(run.waitForFinished());
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(readCatalogue(), byButton);
    const QByteArray said = run.readAllStandardError();
    QVERIFY2(said.contains("1 file was left out") && said.contains(".\\VIDEO\\sub\\back\\\\slash.avi"),
             said.constData());

    WriteProtected protect;
    if (!protect.works())
        QSKIP("Neither the immutable flag nor file modes can stop writing here");
    run.start(tool, {});
    QVERIFY(run.waitForFinished());
    QCOMPARE(run.exitCode(), 1);
    QVERIFY2(run.readAllStandardError().contains("File access denied"), "no reason given");
}

CANTORA_TEST_MAIN(TestCuelist)
#include "tst_cuelist.moc"
