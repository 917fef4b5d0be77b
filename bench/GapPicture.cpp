/*
 * Turns the frames that a widget shows into a log of song and bar place, and that log into the
 * gaps between songs. Each frameSwapped signal reads back the middle row, names the song by its
 * background and finds the bar's left edge. pictureGaps() relies on the log being in time order.
 */
#include "GapPicture.h"

#include "GapSongs.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <algorithm>

namespace {

struct Rgb {
    int r, g, b;
};

bool isBar(const Rgb &c)
{
    // Each song's colour has a channel at 0, so a darkest channel above 200 means the white bar.
    return std::min({c.r, c.g, c.b}) > 200;
}

// The nearest of the songs' colours, or -1 for black.
int songOf(const Rgb &c)
{
    if (std::max({c.r, c.g, c.b}) < 60)
        return -1;
    int best = -1;
    long bestDistance = 0;
    for (int i = 0; i < GapSongCount; ++i) {
        const GapSong &s = GapSongs[i];
        const long d = long(c.r - s.red) * (c.r - s.red) + long(c.g - s.green) * (c.g - s.green)
            + long(c.b - s.blue) * (c.b - s.blue);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace

GapPictureLog::GapPictureLog(QOpenGLWidget &widget)
    : m_widget(widget)
{
    connect(&widget, &QOpenGLWidget::frameSwapped, this, &GapPictureLog::read);
}

bool GapPictureLog::hasSeen(int song) const
{
    return std::any_of(m_pictures.begin(), m_pictures.end(), [song](const Picture &p) { return p.song == song; });
}

void GapPictureLog::read()
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
    const qreal ratio = m_widget.devicePixelRatio();
    const int width = int(m_widget.width() * ratio);
    const int height = int(m_widget.height() * ratio);
    std::vector<unsigned char> row(size_t(width) * 4);
    m_widget.makeCurrent();
    QOpenGLFunctions *gl = m_widget.context()->functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_widget.defaultFramebufferObject());
    gl->glReadPixels(0, height / 2, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    m_widget.doneCurrent();

    auto at = [&](int x) { return Rgb{row[size_t(x) * 4], row[size_t(x) * 4 + 1], row[size_t(x) * 4 + 2]}; };
    // The bar covers one place only: of two points half a picture apart, one is background.
    const Rgb left = at(width / 4);
    const int song = songOf(isBar(left) ? at(3 * width / 4) : left);
    int place = -1;
    for (int x = 0; x < width && song >= 0; ++x) {
        if (isBar(at(x))) {
            // Rounds to the nearest place, as scaling can put the edge a pixel early: at width
            // 1000, place 5 begins near 83, and (83 * 60 + 500) / 1000 is 5, where plain division
            // gives 4.
            place = (x * GapBarPlaces + width / 2) / width;
            break;
        }
    }
    // Compares with the last entry only, so a place that comes round again is logged again.
    if (!m_pictures.empty() && m_pictures.back().song == song && m_pictures.back().place == place)
        return;
    m_pictures.push_back({ms, song, place});
}

std::vector<double> pictureGaps(const std::vector<GapPictureLog::Picture> &pictures)
{
    std::vector<double> gaps;
    for (int song = 0; song + 1 < GapSongCount; ++song) {
        const auto next = std::find_if(pictures.begin(), pictures.end(),
                                       [song](const auto &p) { return p.song == song + 1; });
        // Searches backwards from the next song's first picture, so it finds this song's last new
        // picture before the change.
        const auto last = std::find_if(std::make_reverse_iterator(next), pictures.rend(),
                                       [song](const auto &p) { return p.song == song; });
        // A change with either side unseen adds no figure, so the list can be shorter than the
        // number of changes.
        if (next == pictures.end() || last == pictures.rend())
            continue;
        // With 40 ms frames, pictures at 2960 and 3000 ms give a gap of 0.
        gaps.push_back(next->ms - last->ms - GapFrameMs);
    }
    return gaps;
}
