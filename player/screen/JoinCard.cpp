#include "player/screen/JoinCard.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

// The card's whole design, in one place.
namespace Design {
// How long Alt+Q shows the card over a song.
constexpr int ShownMs = 10000;
// A module's side as a share of the picture's height: 7 pixels at 1080p,
// which a phone reads from across a room.
constexpr int ModulesPerHeight = 150;
constexpr int MinModulePixels = 3;
// The address's letters in pictures' heights: large on the black screen,
// smaller over a song, where the card keeps to the right half.
constexpr int AddressPerHeight = 22;
constexpr int AddressOverPicturePerHeight = 40;
constexpr double CaptionScale = 0.6;
constexpr int MinLetterPixels = 10;
// The card's distance from the picture's edges.
constexpr int MarginPerHeight = 30;
const QString Caption = QStringLiteral("Ask for a song: scan, or open");
const QString Face = QStringLiteral("DejaVu Sans");
} // namespace Design

} // namespace

JoinCard::JoinCard(QWidget &widget)
    : m_widget(widget)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(Design::ShownMs);
    connect(&m_timer, &QTimer::timeout, this, &JoinCard::hide);
}

void JoinCard::setAddress(const QString &address)
{
    m_address = address;
    m_code.reset();
    if (!address.isEmpty())
        m_code.emplace(address.toUtf8());
    m_widget.update();
}

void JoinCard::showForAWhile()
{
    if (m_address.isEmpty())
        return;
    m_timer.start();
    m_widget.update();
}

void JoinCard::hide()
{
    m_widget.update();
}

bool JoinCard::shows(bool nothingPlays) const
{
    return m_code && (nothingPlays || m_timer.isActive());
}

namespace {

// The font at its designed size, or smaller until the text fits the room.
QFont fitted(QFont font, int pixels, const QString &text, int room)
{
    font.setPixelSize(pixels);
    while (pixels > Design::MinLetterPixels && QFontMetrics(font).horizontalAdvance(text) > room)
        font.setPixelSize(--pixels);
    return font;
}

} // namespace

void JoinCard::paint(QPainter &painter, const QSize &size, bool nothingPlays) const
{
    if (!shows(nothingPlays))
        return;
    const int module = std::max(size.height() / Design::ModulesPerHeight, Design::MinModulePixels);
    // The white of the card is the code's quiet zone, and the text's margin.
    const int pad = QrCode::QuietZone * module;
    const int codeSide = m_code->size() * module;
    const int margin = size.height() / Design::MarginPerHeight;
    // On the black screen the text stands beside the code; over a song the
    // card keeps to the right half, the text under the code.
    const bool beside = nothingPlays;
    const int width = beside ? size.width() - 2 * margin : size.width() / 2 - margin;
    const int room = beside ? width - codeSide - 3 * pad : width - 2 * pad;

    QFont bold(Design::Face);
    bold.setBold(true);
    const int designed = size.height() / (beside ? Design::AddressPerHeight : Design::AddressOverPicturePerHeight);
    const QFont address = fitted(bold, std::max(designed, Design::MinLetterPixels), m_address, room);
    const QFont caption = fitted(QFont(Design::Face),
                                 std::max(int(address.pixelSize() * Design::CaptionScale), Design::MinLetterPixels),
                                 Design::Caption, room);
    const QFontMetrics addressMetrics(address);
    const QFontMetrics captionMetrics(caption);
    const QSize text(
        std::max(addressMetrics.horizontalAdvance(m_address), captionMetrics.horizontalAdvance(Design::Caption)),
        captionMetrics.height() + addressMetrics.height());

    const QSize card = beside ? QSize(pad + codeSide + pad + text.width() + pad,
                                      pad + std::max(codeSide, text.height()) + pad)
                              : QSize(pad + std::max(codeSide, text.width()) + pad,
                                      pad + codeSide + pad / 2 + text.height() + pad);
    const QPoint at = beside ? QPoint((size.width() - card.width()) / 2, (size.height() - card.height()) / 2)
                             : QPoint(size.width() - margin - card.width(), margin);
    const QPoint code = beside ? at + QPoint(pad, (card.height() - codeSide) / 2)
                               : at + QPoint((card.width() - codeSide) / 2, pad);
    const QRect textBox = beside ? QRect(QPoint(code.x() + codeSide + pad, at.y() + (card.height() - text.height()) / 2),
                                         text)
                                 : QRect(QPoint(at.x() + pad, code.y() + codeSide + pad / 2),
                                         QSize(card.width() - 2 * pad, text.height()));
    const Qt::Alignment align = beside ? Qt::AlignLeft : Qt::AlignHCenter;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(at, card), Qt::white);
    // Whole pixels for every module: no grey seams for a camera to misread.
    for (int y = 0; y < m_code->size(); ++y) {
        for (int x = 0; x < m_code->size(); ++x) {
            if (m_code->isDark(x, y))
                painter.fillRect(code.x() + x * module, code.y() + y * module, module, module, Qt::black);
        }
    }
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    painter.setFont(caption);
    painter.drawText(QRect(textBox.topLeft(), QSize(textBox.width(), captionMetrics.height())), align,
                     Design::Caption);
    painter.setFont(address);
    painter.drawText(QRect(textBox.left(), textBox.top() + captionMetrics.height(), textBox.width(),
                           addressMetrics.height()),
                     align, m_address);
    painter.restore();
}
