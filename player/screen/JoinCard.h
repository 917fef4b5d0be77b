#pragma once

#include "player/screen/QrCode.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class QPainter;
class QSize;
class QWidget;

// The way in for the guests' phones: a QR code of the request page's
// address, with the address written beside it. It shows on the black screen
// while nothing plays, and over a playing song for a while when the host
// asks for it. We draw it ourselves, as the notes are drawn.
class JoinCard final : public QObject
{
    Q_OBJECT

public:
    // widget is repainted whenever the card comes or goes.
    explicit JoinCard(QWidget &widget);

    // The address that guests open; empty while no server listens, and then
    // no card shows.
    void setAddress(const QString &address);
    QString address() const { return m_address; }
    // Over whatever plays, for about ten seconds.
    void showForAWhile();
    // Whether the card shows, given whether anything plays.
    bool shows(bool nothingPlays) const;
    // Draws the card on a picture of that size: in the middle of the black
    // screen, or in the top right corner over a picture, clear of the notes
    // in the top left and of the lyrics along the bottom.
    void paint(QPainter &painter, const QSize &size, bool nothingPlays) const;

private:
    void hide();

    QWidget &m_widget;
    QString m_address;
    std::optional<QrCode> m_code;
    QTimer m_timer;
};
