/*
 * Measures how much of a screenshot's region lies near a colour, and saves pictures on request.
 * count() and share() clip the region to the image first, so parts hanging over the edge are
 * neither hits nor part of the divisor.
 */
#include "Screen.h"

#include "Harness.h"

#include <QDir>

#include <cstdlib>

namespace Screen {

bool isNear(QRgb pixel, const QColor &colour, int tolerance)
{
    // Each channel is compared alone and alpha is ignored: with tolerance 18, a red of 176 accepts
    // 158 to 194.
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
           && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

int count(const QImage &image, const QRect &region, const QColor &colour, int tolerance)
{
    const QRect r = region.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // Reading the line as QRgb needs a 32-bit image format.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            if (isNear(line[x], colour, tolerance))
                ++n;
        }
    }
    return n;
}

double share(const QImage &image, const QRect &region, const QColor &colour, int tolerance)
{
    const QRect r = region.intersected(image.rect());
    if (r.isEmpty())
        return 0.0;
    return double(count(image, r, colour, tolerance)) / (double(r.width()) * r.height());
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void keepShot(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("CANTORA_E2E_SHOTS");
    if (dir.isEmpty() || image.isNull())
        return;
    QDir().mkpath(dir);
    image.save(QDir(dir).filePath(safeName(name) + QStringLiteral(".png")));
}

} // namespace Screen
