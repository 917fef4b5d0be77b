// FindSongItem with arbitrary text over a small list of arbitrary captions:
// it must agree with a plain reference search, whatever the code units.
#include "Require.h"
#include "catalogue/CatalogueFormat.h"
#include "catalogue/SongList.h"
#include "platform/TListView.h"
#include "player/windows/SongCatalogue.h"
#include "player/windows/UFormSong.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString asciiUpper(QString text)
{
    for (QChar &c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return text;
}

QApplication *app;
TListView *view;
// The same captions as catalogue rows whose captions were edited in place,
// which hold UTF-16.
TListView *editedView;
// The same captions as rows that view UTF-8, as the catalogue's loader
// adds them; only captions that have a UTF-8 form go there.
TListView *keptView;

bool hasUtf8Form(const QString &text)
{
    return Catalogue::fieldText(text.toUtf8()) == text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_find_song_item";
    static char *argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    view = new TListView;
    view->addColumn(QStringLiteral("Song Name"), 850);
    view->addColumn(QStringLiteral("Song Path"), 0);
    editedView = new TListView;
    keptView = new TListView;
    return 0;
}

// The first byte gives how many captions (0 to 7) come first; the rest is
// UTF-16 code units, lone surrogates and all, split at U+000A: the captions,
// then the search text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int captions = data[0] % 8;
    QString units;
    for (std::size_t i = 1; i + 1 < size; i += 2)
        units += QChar(char16_t(data[i] | (data[i + 1] << 8)));
    QStringList parts = units.split(u'\n');
    TListItems &items = view->items();
    items.clear();
    while (items.count() < captions && parts.size() > 1) {
        const int row = items.add();
        items.setCaption(row, parts.takeFirst());
        items.addSubItem(row, QStringLiteral(".\\VIDEO\\x.avi"));
    }
    const QString text = parts.join(u'\n');

    const int found = FindSongItem(view, text, 1);
    int expected = -1;
    if (!text.isEmpty()) {
        const QString folded = asciiUpper(text);
        for (int row = 0; row < items.count() && expected < 0; ++row) {
            if (asciiUpper(items.caption(row)).contains(folded, Qt::CaseSensitive))
                expected = row;
        }
    }
    require(found == expected);

    SongListOf(editedView).refill([&](Catalogue::SongRows &edited) {
        for (int row = 0; row < items.count(); ++row)
            edited.setCaption(edited.add(), items.caption(row));
    });
    require(FindSongItem(editedView, text, 1) == expected);

    QByteArray text8;
    for (int row = 0; row < items.count(); ++row) {
        if (!hasUtf8Form(items.caption(row)))
            return 0;
        text8 += items.caption(row).toUtf8() + ';';
    }
    SongListOf(keptView).refill([&](Catalogue::SongRows &kept) {
        kept.keepText(text8);
        qsizetype at = 0;
        for (int row = 0; row < items.count(); ++row) {
            const qsizetype length = items.caption(row).toUtf8().size();
            kept.addText(QByteArrayView(text8).sliced(at, length));
            at += length + 1;
        }
    });
    require(FindSongItem(keptView, text, 1) == expected);
    return 0;
}
