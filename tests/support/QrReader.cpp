/*
 * Finds the QR codes in a picture and copies out their bytes. The picture becomes one packed grey
 * buffer, a zbar scanner limited to QR codes searches it, and the symbols found are walked as a
 * linked list. The scanner and the image belong to unique_ptrs, so both returns free them.
 */
#include "QrReader.h"

#include <zbar.h>

#include <memory>

// Under C++, zbar.h puts its C interface in namespace zbar.
using namespace zbar;

namespace {

struct ScannerDeleter {
    void operator()(zbar_image_scanner_t *scanner) const { zbar_image_scanner_destroy(scanner); }
};
struct ImageDeleter {
    void operator()(zbar_image_t *image) const { zbar_image_destroy(image); }
};

} // namespace

QList<QByteArray> readQrCodes(const QImage &image)
{
    // zbar reads grey levels, one byte a pixel, rows packed.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    // Qt pads rows to four bytes, so a 30-pixel row takes 32; appending width bytes drops the
    // padding.
    pixels.reserve(qsizetype(grey.width()) * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());

    const std::unique_ptr<zbar_image_scanner_t, ScannerDeleter> scanner(zbar_image_scanner_create());
    // ZBAR_NONE addresses every symbology, so this must come before QR codes are enabled.
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    // The bytes as encoded, not zbar's guess at their character set.
    zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
    const std::unique_ptr<zbar_image_t, ImageDeleter> frame(zbar_image_create());
    zbar_image_set_format(frame.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(frame.get(), unsigned(grey.width()), unsigned(grey.height()));
    // With no cleanup handler the buffer stays ours: pixels must outlive frame.
    zbar_image_set_data(frame.get(), pixels.constData(), unsigned(pixels.size()), nullptr);

    QList<QByteArray> found;
    if (zbar_scan_image(scanner.get(), frame.get()) <= 0)
        return found;
    for (const zbar_symbol_t *symbol = zbar_image_first_symbol(frame.get()); symbol;
         symbol = zbar_symbol_next(symbol))
        found << QByteArray(zbar_symbol_get_data(symbol), int(zbar_symbol_get_data_length(symbol)));
    return found;
}
