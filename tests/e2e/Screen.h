#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

// Reading screenshots by pixel colour, and keeping pictures of moments.
namespace Screen {

bool isNear(QRgb pixel, const QColor &colour, int tolerance);
// How many of the region's pixels lie within tolerance of colour.
int count(const QImage &image, const QRect &region, const QColor &colour, int tolerance);
// Their share of the region (0..1).
double share(const QImage &image, const QRect &region, const QColor &colour, int tolerance);

// "x,y wxh", for failure messages.
QString rectText(const QRect &r);

// Keeps a picture of a moment when CANTORA_E2E_SHOTS names a folder (for
// looking at by eye, and for the README); does nothing otherwise.
void keepShot(const QImage &image, const QString &name);

} // namespace Screen
