#include "player/JoinCard.h"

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
// The address's letters, and the line above it, in pictures' heights.
constexpr int AddressPerHeight = 22;
constexpr double CaptionScale = 0.55;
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

void JoinCard::paint(QPainter &painter, const QSize &size, bool nothingPlays) const
{
    if (!shows(nothingPlays))
        return;
    const int module = std::max(size.height() / Design::ModulesPerHeight, Design::MinModulePixels);
    // The white of the card is the code's quiet zone, and the text's margin.
    const int pad = QrCode::QuietZone * module;
    const int codeSide = m_code->size() * module;
    const int margin = size.height() / Design::MarginPerHeight;

    // The address as large as the design has it, smaller only to fit.
    QFont address(Design::Face);
    address.setBold(true);
    const int room = size.width() - 2 * margin - codeSide - 3 * pad;
    int letters = std::max(size.height() / Design::AddressPerHeight, Design::MinLetterPixels);
    address.setPixelSize(letters);
    while (letters > Design::MinLetterPixels && QFontMetrics(address).horizontalAdvance(m_address) > room)
        address.setPixelSize(--letters);
    QFont caption(Design::Face);
    caption.setPixelSize(std::max(int(letters * Design::CaptionScale), Design::MinLetterPixels));
    const QFontMetrics addressMetrics(address);
    const QFontMetrics captionMetrics(caption);
    const int textWidth =
        std::max(addressMetrics.horizontalAdvance(m_address), captionMetrics.horizontalAdvance(Design::Caption));
    const int textHeight = captionMetrics.height() + addressMetrics.height();

    const QSize card(pad + codeSide + pad + textWidth + pad, pad + std::max(codeSide, textHeight) + pad);
    const QPoint at = nothingPlays
                          ? QPoint((size.width() - card.width()) / 2, (size.height() - card.height()) / 2)
                          : QPoint(size.width() - margin - card.width(), margin);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(at, card), Qt::white);
    // Whole pixels for every module: no grey seams for a camera to misread.
    const QPoint code = at + QPoint(pad, (card.height() - codeSide) / 2);
    for (int y = 0; y < m_code->size(); ++y) {
        for (int x = 0; x < m_code->size(); ++x) {
            if (m_code->isDark(x, y))
                painter.fillRect(code.x() + x * module, code.y() + y * module, module, module, Qt::black);
        }
    }
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    const int textLeft = code.x() + codeSide + pad;
    const int textTop = at.y() + (card.height() - textHeight) / 2;
    painter.setFont(caption);
    painter.drawText(textLeft, textTop + captionMetrics.ascent(), Design::Caption);
    painter.setFont(address);
    painter.drawText(textLeft, textTop + captionMetrics.height() + addressMetrics.ascent(), m_address);
    painter.restore();
}
