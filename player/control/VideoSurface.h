#pragma once

#include "player/screen/JoinCard.h"
#include "player/screen/ScreenNote.h"

#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLWidget>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

struct mpv_render_context;
class MpvController;
class QOpenGLFramebufferObject;

// The widget that mpv draws the video into, through libmpv's render API,
// and the mpv client that it draws from. The client lives exactly as long
// as the widget: mpv's GL objects go first, then the client, then the
// widget. While nothing plays, or a file has no picture, it shows black.
// Notes show over all of it, and the guests' join card over the black of
// nothing playing.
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
};
