// LoadSongList on an arbitrary file: it ends with rows or with one of the
// catalogue's errors, never with a crash, and the rows match the error.
#include "Require.h"
#include "catalogue/SongList.h"
#include "platform/Errors.h"
#include "platform/TListView.h"
#include "player/windows/SongCatalogue.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QApplication *app;
QTemporaryDir *dir;
TListView *view;
// Resets of the view's rows begun and not yet ended.
int pendingResets = 0;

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
    const Catalogue::SongList *songs = &SongListOf(view);
    QObject::connect(songs, &QAbstractItemModel::modelAboutToBeReset, [] { ++pendingResets; });
    QObject::connect(songs, &QAbstractItemModel::modelReset, [] { --pendingResets; });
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
    Catalogue::SongList &songs = SongListOf(view);
    songs.refill([](Catalogue::SongRows &rows) {
        const QByteArray stale("stale;stale");
        rows.keepText(stale);
        rows.addText(QByteArrayView(stale).first(5), QByteArrayView(stale).sliced(6));
    });
    const Catalogue::SongRows &items = songs.rows();

    int failedAt = -2; // no error
    try {
        LoadSongList(view, path);
    } catch (const EEncodingError &) {
        failedAt = -1;
    } catch (const EListError &error) {
        failedAt = error.message() == QStringLiteral("List index out of bounds (0)") ? 0 : 1;
        require(failedAt == 0 || error.message() == QStringLiteral("List index out of bounds (1)"));
    }
    // However the load ended, the view has heard of its end.
    require(pendingResets == 0);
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
