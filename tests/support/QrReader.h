#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

// Reads QR codes in a picture as a phone's camera would, through zbar: the
// bytes that each code found carries, as they are.
QList<QByteArray> readQrCodes(const QImage &image);
