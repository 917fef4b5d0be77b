#pragma once

#include "player/screen/Backdrop.h"
#include "player/screen/JoinCard.h"
#include "player/screen/LyricSweep.h"
#include "player/screen/ScreenNote.h"
#include "player/screen/SongClock.h"

#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLWidget>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

struct mpv_render_context;
class MpvController;
class QOpenGLFramebufferObject;

// The widget that mpv draws the video into, through libmpv's render API,
// and the mpv client that it draws from. The client lives exactly as long
// as the widget: mpv's GL objects go first, then the client, then the
// widget. While nothing plays, or a file has no picture, it shows black.
// Notes show over all of it, and the guests' join card over the black of
// nothing playing. A MIDI song, which has no picture, shows its words as
// they are sung, over a picture of the backdrop folder or black.
class VideoSurface : public QOpenGLWidget
{
    Q_OBJECT

public:
    // options as MpvController takes them.
    explicit VideoSurface(const QStringList &options, QWidget *parent = nullptr);
    ~VideoSurface() override;

    // A short note over the picture, for a couple of seconds.
    void showNote(const QString &text, int ms = ScreenNote::ShownMs) { m_note.show(text, ms); }
    // The QR code that takes the guests' phones to the request page.
    JoinCard &joinCard() { return m_joinCard; }
    // The folder of pictures behind a MIDI song's words.
    void setBackdropFolder(const QString &folder) { m_backdrop.setFolder(folder); }

    // A small copy of what the surface shows, notes and join card included,
    // fitted into box, about every intervalMs as frames are drawn
    // (previewCopied); an empty box stops it.
    void copyForPreview(QSize box, int intervalMs);

signals:
    void previewCopied(const QImage &copy);

protected:
    MpvController &mpv() const { return *m_mpv; }

    void initializeGL() override;
    void paintGL() override;

private:
    // The picture, or black over it.
    void showPicture(bool on);
    void createRenderContext();
    void freeRenderContext();
    void takePreviewCopy();
    void startWords(const QString &address);
    void stopWords();
    void nextWordsFrame();
    void askSongTime();
    static void onRenderUpdate(void *context);

    std::unique_ptr<MpvController> m_mpv;
    mpv_render_context *m_render = nullptr;
    // The video track that freeing the last context turned off.
    QString m_videoTrackBeforeFree;
    bool m_showsPicture = true;
    // The last question about the open file's picture; an older answer is stale.
    quint64 m_pictureRequest = 0;
    // From the start, and whenever playback has stopped or run out.
    bool m_nothingPlays = true;
    ScreenNote m_note{*this};
    JoinCard m_joinCard{*this};
    // The preview's copy: a downscaled blit of the drawn frame, read back.
    QSize m_copyBox;
    int m_copyIntervalMs = 0;
    QElapsedTimer m_copyClock;
    qint64 m_copyDueMs = 0;
    std::unique_ptr<QOpenGLFramebufferObject> m_copy;
    // A MIDI song's words: its path asked for as each file opens, its time
    // asked for a few times a second while it plays, and a frame drawn at
    // the screen's rate in between.
    quint64 m_pathRequest = 0;
    quint64 m_songAsked = 0;
    quint64 m_songAskedFrom = 0;
    quint64 m_songAnswered = 0;
    double m_speed = 1;
    bool m_wordsShow = false;
    LyricSweep m_words;
    Backdrop m_backdrop{*this};
    SongClock m_songClock;
    QElapsedTimer m_wall;
    qint64 m_askedAtMs = 0;
    QTimer m_wordsFrames;
};
