/*
 * Lets the user search the song catalogue and add a song to the queue. FormCreate fills the list
 * from a file; Enter in the edit box or the button runs FindSongItem, which selects the match and
 * moves the focus to the list. Enter there runs queueSelectedSong, which writes the song to the
 * queue window's list and to the player's playlist. The song's path travels along as sub-item 0 of
 * its row.
 */
#include "UFormSong.h"
#include "ui_UFormSong.h"

#include "Errors.h"
#include "Forms.h"
#include "MediaAddress.h"
#include "SongCatalogue.h"
#include "UFormMain.h"
#include "UFrmListSong.h"

#include <QFileInfo>

namespace {

char16_t asciiUpper(char16_t c)
{
    // Only a to z change: 'b' (98) becomes 'B' (66), while an accented letter stays as it is and
    // matches only its own case.
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

// Whether the folded needle occurs in the haystack, folding the haystack on
// the fly so that no row is copied.
bool containsFolded(QStringView haystack, QStringView foldedNeedle)
{
    const qsizetype n = foldedNeedle.size();
    if (n > haystack.size())
        return false;
    const char16_t *h = reinterpret_cast<const char16_t *>(haystack.data());
    const char16_t *needle = reinterpret_cast<const char16_t *>(foldedNeedle.data());
    // The last start that leaves room for the whole needle: a haystack of 5 and a needle of 2 give
    // 3, so h[i + j] never passes index 4.
    const qsizetype last = haystack.size() - n;
    for (qsizetype i = 0; i <= last; ++i) {
        if (asciiUpper(h[i]) != needle[0])
            continue;
        qsizetype j = 1;
        while (j < n && asciiUpper(h[i + j]) == needle[j])
            ++j;
        if (j == n)
            return true;
    }
    return false;
}

} // namespace

// Gives the topmost row whose caption contains Text, ignoring ASCII case, or -1 when there is
// none. A null list throws, as does a nonzero ReportOnly with a list that is not in report style.
int FindSongItem(const TListView *ListView, const QString &Text, int ReportOnly)
{
    const QString unit = QFileInfo(QStringLiteral(__FILE__)).fileName();
    if (!ListView)
        throw EAssertionFailed(unit, __LINE__);
    if (ReportOnly != 0 && !ListView->isReportStyle())
        throw EAssertionFailed(unit, __LINE__);

    // containsFolded reads needle[0] without looking at the length, so an empty text has to stop
    // here.
    if (Text.isEmpty())
        return -1;
    // Folded once, before the loop; the captions are folded letter by letter as they are compared.
    QString folded = Text;
    for (QChar &c : folded)
        c = QChar(asciiUpper(c.unicode()));

    const TListItems &items = ListView->items();
    const int count = items.count();
    for (int row = 0; row < count; ++row) {
        if (containsFolded(items.captionView(row), folded))
            return row;
    }
    return -1;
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
    // Zero width keeps the path out of sight, yet queueSelectedSong still reads it from the row.
    ListView1->addColumn(QStringLiteral("Song Path"), 0);
    setAttribute(Qt::WA_StyledBackground);
    setTransparentColor(Qt::white);
    connect(BtnFind, &QPushButton::clicked, this, &TFrmSong::BtnFindClick);
}

TFrmSong::~TFrmSong()
{
    delete ui;
}

void TFrmSong::FormCreate()
{
    // A relative path, so the list is looked for in the process's working directory.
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
    if (Key == 27)
        hide();
}

void TFrmSong::FormKeyPress(QChar &Key)
{
    if (Key == QChar(27))
        hide();
}

void TFrmSong::ControlKeyDown(QWidget *control, quint16 &Key, TShiftState Shift)
{
    Q_UNUSED(Shift);
    if (control == Edit1 && Key == 27)
        hide();
}

void TFrmSong::ControlKeyPress(QWidget *control, QChar &Key)
{
    if (control == Edit1) {
        if (Key == QChar(27))
            hide();
        else if (Key == QChar(13))
            BtnFindClick();
    } else if (control == ListView1) {
        if (Key == QChar(27))
            close();
        else if (Key == QChar(13) && ListView1->selectedRow() >= 0)
            queueSelectedSong();
    }
}

void TFrmSong::BtnFindClick()
{
    const int row = FindSongItem(ListView1, Edit1->text(), 1);
    if (row < 0)
        return;
    ListView1->setSelectedRow(row);
    ListView1->makeVisible(row);
    ListView1->setFocus();
}

// Needs a selected row, which ControlKeyPress checks. Queuing the same song twice makes two rows
// and two playlist entries.
void TFrmSong::queueSelectedSong()
{
    const int song = ListView1->selectedRow();
    const TListItems &songs = ListView1->items();
    TListItems &queue = FrmListSong->ListView1->items();
    const int row = queue.add();
    queue.setCaption(row, songs.caption(song));
    queue.addSubItem(row, songs.subItem(song, 0));
    FrmMain->Cuelist(MediaAddress(songs.subItem(song, 0)));
    hide();
}
