// The join card's QR code: text in, modules out, read back by a scanner.

#include "QrReader.h"
#include "player/screen/QrCode.h"

#include <QImage>
#include <QTest>

#include <stdexcept>

namespace {

// The grid as a screen shows it: dark modules black, each a square of
// pixels, inside a white quiet zone.
QImage render(const QrCode &code, int pixelsPerModule)
{
    const int side = (code.size() + 2 * QrCode::QuietZone) * pixelsPerModule;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < code.size(); ++y) {
        for (int x = 0; x < code.size(); ++x) {
            if (!code.isDark(x, y))
                continue;
            for (int dy = 0; dy < pixelsPerModule; ++dy) {
                uchar *row = image.scanLine((QrCode::QuietZone + y) * pixelsPerModule + dy);
                for (int dx = 0; dx < pixelsPerModule; ++dx)
                    row[(QrCode::QuietZone + x) * pixelsPerModule + dx] = 0;
            }
        }
    }
    return image;
}

} // namespace

class TestQrCode final : public QObject
{
    Q_OBJECT

private slots:
    void readsBack_data();
    void readsBack();
    void refuses_data();
    void refuses();
};

void TestQrCode::readsBack_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("pixelsPerModule");
    QTest::newRow("join address") << QByteArray("http://192.168.1.23:5150/?k=3f9c1a7e5b2d4c60") << 4;
    QTest::newRow("longest address, a larger version")
        << QByteArray("http://255.255.255.255:65535/?k=" + QByteArray(64, 'f')) << 3;
    QTest::newRow("one byte") << QByteArray("x") << 4;
    QTest::newRow("UTF-8 bytes kept as they are") << QString::fromUtf8("Ann \u2014 \u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35").toUtf8() << 4;
}

// Proves that the grid is a code a scanner reads as the same bytes, modules
// the right way round and the quiet zone wide enough.
void TestQrCode::readsBack()
{
    QFETCH(QByteArray, text);
    QFETCH(int, pixelsPerModule);
    const QrCode code(text);
    QVERIFY2(code.size() >= 21 && (code.size() - 17) % 4 == 0, qPrintable(QString::number(code.size())));
    const QList<QByteArray> read = readQrCodes(render(code, pixelsPerModule));
    QCOMPARE(read, QList<QByteArray>{text});
}

void TestQrCode::refuses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("tooLong");
    // Version 40 at medium correction holds 2331 bytes.
    QTest::newRow("too long for any version") << QByteArray(2332, 'a') << true;
    QTest::newRow("nothing") << QByteArray() << false;
}

// Proves that a text no code can carry raises its own error, not a
// half-made grid.
void TestQrCode::refuses()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, tooLong);
    if (tooLong)
        QVERIFY_THROWS_EXCEPTION(std::length_error, QrCode{text});
    else
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, QrCode{text});
}

QTEST_APPLESS_MAIN(TestQrCode)
#include "tst_qrcode.moc"
