#include "player/windows/UFormSong.h"
#include "ui_UFormSong.h"

#include "catalogue/CatalogueFormat.h"
#include "catalogue/SongList.h"
#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/TListView.h"
#include "player/windows/Forms.h"
#include "player/windows/GuestRequests.h"
#include "player/windows/MediaAddress.h"
#include "player/windows/SongCatalogue.h"
#include "player/windows/UFormMain.h"
#include "player/windows/UFrmListSong.h"

#include <functional>

namespace {

template<class Char>
Char asciiUpper(Char c)
{
    return (c >= Char('a') && c <= Char('z')) ? Char(c - ('a' - 'A')) : c;
}

// Whether the folded needle occurs in the haystack, folding the haystack on
// the fly so that no row is copied. Works on UTF-16 code units and on UTF-8
// bytes alike.
template<class Char>
bool containsFolded(const Char *haystack, qsizetype size, const Char *needle, qsizetype n)
{
    if (n > size)
        return false;
    const qsizetype last = size - n;
    for (qsizetype i = 0; i <= last; ++i) {
        if (asciiUpper(haystack[i]) != needle[0])
            continue;
        qsizetype j = 1;
        while (j < n && asciiUpper(haystack[i + j]) == needle[j])
            ++j;
        if (j == n)
            return true;
    }
    return false;
}

bool containsFolded(QStringView haystack, const QString &needle)
{
    return containsFolded(haystack.utf16(), haystack.size(), reinterpret_cast<const char16_t *>(needle.utf16()),
                          needle.size());
}

bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// The first of the catalogue's rows whose caption holds the folded text,
// each caption read where the row stores it. Captions kept as UTF-8 are
// searched in their bytes, which gives the same answer: bytes below 0x80 are
// the ASCII letters and nothing else, and valid UTF-8 matches only whole
// characters. A text with half a surrogate pair has no UTF-8 form, yet
// matches half of a pair in UTF-16.
int findInSongs(const Catalogue::SongRows &rows, const QString &folded)
{
    const bool inBytes = !hasLoneSurrogate(folded);
    const QByteArray foldedUtf8 = inBytes ? folded.toUtf8() : QByteArray();
    const int count = rows.count();
    for (int row = 0; row < count; ++row) {
        const Catalogue::SongRows::StoredText caption = rows.storedCaption(row);
        bool found = false;
        if (!caption.isUtf8)
            found = containsFolded(caption.utf16, folded);
        else if (inBytes)
            found = containsFolded(caption.utf8.data(), caption.utf8.size(), foldedUtf8.constData(), foldedUtf8.size());
        else
            found = containsFolded(Catalogue::fieldText(caption.utf8), folded);
        if (found)
            return row;
    }
    return -1;
}

// The same over a list view's own rows.
int findInItems(const TListItems &items, const QString &folded)
{
    const int count = items.count();
    for (int row = 0; row < count; ++row) {
        if (containsFolded(items.caption(row), folded))
            return row;
    }
    return -1;
}

} // namespace

int FindSongItem(const TListView *ListView, const QString &Text, int ReportOnly)
{
    // The unit's own lines for its two preconditions, as its users know them.
    constexpr int ListViewGivenLine = 78;
    constexpr int ReportStyleLine = 79;
    if (!ListView)
        throw EAssertionFailed(QStringLiteral("UFormSong.cpp"), ListViewGivenLine);
    if (ReportOnly != 0 && ListView->viewStyle() != TListView::vsReport)
        throw EAssertionFailed(QStringLiteral("UFormSong.cpp"), ReportStyleLine);

    if (Text.isEmpty())
        return -1;
    QString folded = Text;
    for (QChar &c : folded)
        c = QChar(asciiUpper(c.unicode()));
    if (const auto *songs = qobject_cast<const Catalogue::SongList *>(ListView->model()))
        return findInSongs(songs->rows(), folded);
    return findInItems(ListView->items(), folded);
}

TFrmSong::TFrmSong(QWidget *owner)
    : TForm(owner)
    , ui(new Ui::TFrmSong)
{
    ui->setupUi(this);
    setStyle(Borderless | StayOnTop);
    setFixedSize(919, 289);
    move(0, 0);
    Edit1 = ui->Edit1;
    ListView1 = ui->ListView1;
    BtnFind = ui->BtnFind;
    Edit1->setTextHint(QStringLiteral("Press Tab key for enter song name"));
    ListView1->addColumn(QStringLiteral("Song Name"), 850);
    ListView1->addColumn(QStringLiteral("Song Path"), 0);
    // The catalogue's rows, which view the file's text: a library of a
    // million songs costs little more than its catalogue.
    ListView1->setModel(new Catalogue::SongList(ListView1));
    setAttribute(Qt::WA_StyledBackground);
    setTransparentColor(Qt::white);
    setOnKeyDown(Edit1, std::bind_front(&TFrmSong::Edit1KeyDown, this));
    setOnKeyPress(Edit1, std::bind_front(&TFrmSong::Edit1KeyPress, this));
    setOnKeyPress(ListView1, std::bind_front(&TFrmSong::ListView1KeyPress, this));
    connectHandler(BtnFind, &QPushButton::clicked, this, [this] { BtnFindClick(BtnFind); });
}

TFrmSong::~TFrmSong()
{
    delete ui;
}

void TFrmSong::FormCreate()
{
    LoadSongList(ListView1, QStringLiteral("./Songs.list"));
}

void TFrmSong::FormClose(TCloseAction &Action)
{
    Q_UNUSED(Action);
    FrmMain->ShowFull();
}

void TFrmSong::FormKeyDown(quint16 &Key, TShiftState Shift)
{
    Q_UNUSED(Shift);
    if (Key == Keys::Escape)
        hide();
}

void TFrmSong::FormKeyPress(QChar &Key)
{
    if (Key == QChar(Keys::Escape))
        hide();
}

void TFrmSong::Edit1KeyDown(QObject *Sender, quint16 &Key, TShiftState Shift)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Shift);
    if (Key == Keys::Escape)
        hide();
}

void TFrmSong::Edit1KeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    if (Key == QChar(Keys::Escape))
        hide();
    else if (Key == QChar(Keys::Return))
        BtnFindClick(BtnFind);
}

void TFrmSong::ListView1KeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    if (Key == QChar(Keys::Escape))
        close();
    else if (Key == QChar(Keys::Return) && ListView1->selectedRow() >= 0)
        queueSelectedSong();
}

void TFrmSong::BtnFindClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    const int row = FindSongItem(ListView1, Edit1->text(), 1);
    if (row < 0)
        return;
    ListView1->setSelectedRow(row);
    ListView1->makeVisible(row);
    ListView1->setFocus();
}

void TFrmSong::queueSelectedSong()
{
    const int song = ListView1->selectedRow();
    const Catalogue::SongRows &songs = SongListOf(ListView1).rows();
    // The playlist entry goes in before the row, so that every row holds its
    // own entry and Enter on a row plays that row's song. A line without a
    // path still holds its place, with an entry that is passed over like bad
    // media; the row then fails as it always has.
    const bool hasPath = songs.subItemCount(song) > 0;
    // Last, as ever, unless guests' songs wait: then the fair turn places it.
    const int position = FrmMain->Guests->keyboardPosition();
    FrmMain->Cuelist(hasPath ? MediaAddress(songs.subItem(song, 0)) : QString(), position);
    TListItems &queue = FrmListSong->ListView1->items();
    const int row = queue.insert(position);
    queue.setCaption(row, songs.caption(song));
    queue.addSubItem(row, songs.subItem(song, 0));
    // Once the row is whole: the night is saved with its path.
    FrmMain->Guests->queuedFromKeyboard(row, songs.caption(song));
    hide();
}
