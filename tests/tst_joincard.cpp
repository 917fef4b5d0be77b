// The join card as drawn: a code a phone reads as the address, at the
// screens a host plugs in, where the card belongs and only when it shows.

#include "QrReader.h"
#include "player/screen/JoinCard.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

namespace {

const QString Address = QStringLiteral("http://192.168.100.200:5150/?k=AqTBG1w92Nf1hVszfNrkrA");
const QColor Picture(0x00, 0x80, 0x80);

enum class Moment { NothingPlays, SongPlays, AltQOverSong };

} // namespace

Q_DECLARE_METATYPE(Moment)

class TestJoinCard final : public QObject
{
    Q_OBJECT

private slots:
    void drawn_data();
    void drawn();
};

void TestJoinCard::drawn_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("shows");
    for (const QSize screen : {QSize(1920, 1080), QSize(1280, 720), QSize(1024, 768), QSize(800, 600)}) {
        const QByteArray size = QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height());
        QTest::newRow(size + ", black screen") << screen << Moment::NothingPlays << Address << true;
        QTest::newRow(size + ", Alt+Q over a song") << screen << Moment::AltQOverSong << Address << true;
    }
    QTest::newRow("a song plays: no card") << QSize(1280, 720) << Moment::SongPlays << Address << false;
    QTest::newRow("no server: no card") << QSize(1280, 720) << Moment::NothingPlays << QString() << false;
    QTest::newRow("no server, Alt+Q: no card") << QSize(1280, 720) << Moment::AltQOverSong << QString() << false;
}

// Proves that the drawn card reads back as the address at each screen size,
// in both places: on the black screen, and over a song in the right half,
// clear of the notes' corner; and that nothing is drawn when it should not
// show.
void TestJoinCard::drawn()
{
    QFETCH(QSize, screen);
    QFETCH(Moment, moment);
    QFETCH(QString, address);
    QFETCH(bool, shows);
    QWidget surface;
    JoinCard card(surface);
    card.setAddress(address);
    if (moment == Moment::AltQOverSong)
        card.showForAWhile();
    const bool nothingPlays = moment == Moment::NothingPlays;
    const QColor background = nothingPlays ? QColor(Qt::black) : Picture;
    QImage image(screen, QImage::Format_RGB32);
    image.fill(background);
    {
        QPainter painter(&image);
        card.paint(painter, screen, nothingPlays);
    }
    QCOMPARE(card.shows(nothingPlays), shows);
    const QList<QByteArray> read = readQrCodes(image);
    if (!shows) {
        QCOMPARE(read, QList<QByteArray>());
        QCOMPARE(image.pixel(screen.width() / 2, screen.height() / 2), background.rgb());
        return;
    }
    QCOMPARE(read, QList<QByteArray>{Address.toUtf8()});
    if (nothingPlays)
        return;
    // Over a song, the left half (the notes, and most of the picture) shows
    // the picture untouched.
    const QImage left = image.copy(0, 0, screen.width() / 2, screen.height());
    for (int y = 0; y < left.height(); y += 4) {
        for (int x = 0; x < left.width(); x += 4)
            QVERIFY2(left.pixel(x, y) == background.rgb(), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }
}

QTEST_MAIN(TestJoinCard)
#include "tst_joincard.moc"
