/*
 * Draws a small window with a copy of the player's picture, the song's name and a running clock.
 * setShown() starts and stops the two sources that feed it: the player's picture copies, which a
 * handler stores in m_copy for paintEvent() to draw, and a timer that calls showTime(). The
 * player's song signals switch m_songPlays, which decides whether showTime() may ask the player
 * for times. The player is held by reference and has to outlive this window, whose destructor
 * still calls it.
 */
#include "player/control/PicturePreview.h"

#include "platform/Application.h"
#include "player/control/PictureScreen.h"
#include "player/control/TWindowsMediaPlayer.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QScreen>

#include <cmath>

namespace {

// Ten copies a second: the singer's movements read, at a small cost.
constexpr int CopyIntervalMs = 100;
constexpr int ClockMs = 250;

QString clockText(double seconds)
{
    // The player gives -1 for a time it does not have, so a negative value shows as dashes.
    if (seconds < 0)
        return QStringLiteral("-:--");
    // Cut down, not rounded, and minutes do not roll over into hours: 75.9 gives 1:15 and 3725
    // gives 62:05.
    const auto whole = static_cast<qint64>(std::floor(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

PicturePreview::PicturePreview(TWindowsMediaPlayer &player)
    : QWidget(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus)
    , m_player(player)
{
    setWindowTitle(QStringLiteral("Preview"));
    // Shown beside the host's windows, never in their place.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Goes before the connections: the handlers below write to the labels made here.
    design();
    m_clock.setInterval(ClockMs);
    connectHandler(&m_clock, &QTimer::timeout, this, &PicturePreview::showTime);
    connectHandler(&m_player, &VideoSurface::previewCopied, this, [this](const QImage &copy) {
        m_copy = copy;
        ++m_framesShown;
        // Only the picture's part is redrawn for a new copy; the labels repaint themselves when
        // their text changes.
        update(m_pictureArea);
    });
    connectHandler(&m_player, &TWindowsMediaPlayer::songPlays, this, [this] {
        m_songPlays = true;
        showTime();
    });
    connectHandler(&m_player, &TWindowsMediaPlayer::songStarting, this, [this] { m_songPlays = false; });
    connectHandler(&m_player, &TWindowsMediaPlayer::songsEnded, this, [this] {
        m_songPlays = false;
        setSong(QString());
    });
}

PicturePreview::~PicturePreview()
{
    m_player.copyForPreview({}, 0);
}

void PicturePreview::design()
{
    constexpr int Margin = 8;
    const QSize picture(320, 180);
    m_pictureArea = QRect(QPoint(Margin, Margin), picture);
    // bottom() is the last row inside the picture, 187, so the name takes rows 193 to 212 and the
    // time 213 to 230 of a window 242 high. The 46 has to hold both lines: taller labels need
    // more.
    setFixedSize(picture.width() + 2 * Margin, picture.height() + 2 * Margin + 46);

    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
    colours.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    setPalette(colours);
    setAutoFillBackground(true);

    QFont nameFont = font();
    nameFont.setPointSize(11);
    nameFont.setBold(true);
    m_name = new QLabel(this);
    m_name->setFont(nameFont);
    m_name->setGeometry(Margin, m_pictureArea.bottom() + 6, picture.width(), 20);

    QFont timeFont = font();
    timeFont.setPointSize(10);
    m_time = new QLabel(clockText(-1) + QStringLiteral(" / ") + clockText(-1), this);
    m_time->setFont(timeFont);
    QPalette timeColours = colours;
    timeColours.setColor(QPalette::WindowText, QColor(0xB0, 0xB0, 0xB8));
    m_time->setPalette(timeColours);
    m_time->setGeometry(Margin, m_pictureArea.bottom() + 26, picture.width(), 18);
}

void PicturePreview::setShown(bool on)
{
    if (on) {
        placeOnHostScreen();
        m_framesShown = 0;
        m_player.copyForPreview(m_pictureArea.size(), CopyIntervalMs);
        m_clock.start();
        showTime();
        show();
    } else {
        m_player.copyForPreview({}, 0);
        m_clock.stop();
        // Let go here, so that the next showing starts black and not with an old picture.
        m_copy = QImage();
        hide();
    }
}

void PicturePreview::setSong(const QString &name)
{
    m_name->setText(name);
    if (name.isEmpty())
        m_time->setText(clockText(-1) + QStringLiteral(" / ") + clockText(-1));
}

void PicturePreview::showTime()
{
    if (!m_songPlays || !isVisible())
        return;
    // The time as the room hears it: at 80 % a minute of the file lasts 75 s.
    const double toRoom = 100.0 / m_player.settings.tempo();
    // A negative time passes unscaled and still shows as dashes. At 80 % the factor is 1.25, so
    // 200 s of the file show as 4:10.
    const auto atTempo = [toRoom](double seconds) { return seconds < 0 ? seconds : seconds * toRoom; };
    m_time->setText(clockText(atTempo(m_player.elapsed())) + QStringLiteral(" / ") +
                    clockText(atTempo(m_player.length())));
}

void PicturePreview::placeOnHostScreen()
{
    QScreen *host = PictureScreen::hostScreen();
    if (!host)
        return;
    // The bottom right corner, clear of the search and queue windows,
    // which open at the top left.
    const QRect free = host->availableGeometry();
    constexpr int Gap = 16;
    // The size is already right before the first show, because design() fixed it. On a free area
    // of 1920 x 1080 at 0,0 the corner lands at 1567,797.
    move(free.right() - width() - Gap, free.bottom() - height() - Gap - 24);
}

void PicturePreview::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(m_pictureArea, Qt::black);
    if (m_copy.isNull())
        return;
    // A copy of another shape keeps its proportions inside the black area: 400 x 300 becomes 240 x
    // 180, with 40 black columns on either side.
    const QSize fitted = m_copy.size().scaled(m_pictureArea.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), fitted);
    target.moveCenter(m_pictureArea.center());
    painter.drawImage(target, m_copy);
}
