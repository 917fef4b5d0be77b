// LoadSongList on an arbitrary file: it ends with rows or with one of the
// catalogue's errors, never with a crash, and the rows match the error.
#include "platform/Errors.h"
#include "player/SongCatalogue.h"
#include "platform/TListView.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

QApplication *app;
QTemporaryDir *dir;
TListView *view;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_load_song_list";
    static char *argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    dir = new QTemporaryDir;
    view = new TListView;
    view->addColumn(QStringLiteral("Song Name"), 850);
    view->addColumn(QStringLiteral("Song Path"), 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = dir->filePath(QStringLiteral("Songs.list"));
    {
        QFile file(path);
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        require(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    // A row left by the previous input must go: each load starts afresh.
    TListItems &items = view->items();
    items.clear();
    const int stale = items.add();
    items.setCaption(stale, QStringLiteral("stale"));
    items.addSubItem(stale, QStringLiteral("stale"));

    int failedAt = -2; // no error
    try {
        LoadSongList(view, path);
    } catch (const EEncodingError &) {
        failedAt = -1;
    } catch (const EListError &error) {
        failedAt = error.message() == QStringLiteral("List index out of bounds (0)") ? 0 : 1;
        require(failedAt == 0 || error.message() == QStringLiteral("List index out of bounds (1)"));
    }
    require(!items.isUpdating());
    if (failedAt == -1) {
        // The list is not touched when the bytes cannot be read.
        require(items.count() == 1 && items.caption(0) == QStringLiteral("stale"));
        return 0;
    }
    const int count = items.count();
    for (int row = 0; row < count; ++row) {
        const bool last = row == count - 1;
        if (last && failedAt == 0) {
            require(items.caption(row).isEmpty() && items.subItemCount(row) == 0);
        } else if (last && failedAt == 1) {
            require(!items.caption(row).isEmpty() && items.subItemCount(row) == 0);
        } else {
            require(!items.caption(row).isEmpty() && items.subItemCount(row) == 1);
            require(!items.subItem(row, 0).isEmpty());
            require(!items.caption(row).contains(u';') && !items.subItem(row, 0).contains(u';'));
        }
    }
    if (failedAt >= 0)
        require(count > 0);
    return 0;
}
