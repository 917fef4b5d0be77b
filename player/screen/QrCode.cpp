#include "player/screen/QrCode.h"

#include <qrencode.h>

#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

struct CodeDeleter {
    void operator()(QRcode *code) const { QRcode_free(code); }
};

} // namespace

QrCode::QrCode(const QByteArray &text)
{
    // Bytes as they are (8-bit mode): an address in lower case gains
    // nothing from the alphanumeric mode, which has no lower case.
    const std::unique_ptr<QRcode, CodeDeleter> code(
        QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char *>(text.constData()), 0,
                          QR_ECLEVEL_M));
    if (!code) {
        if (errno == ERANGE)
            throw std::length_error("QrCode: the text is too long for a QR code");
        if (errno == ENOMEM)
            throw std::bad_alloc();
        throw std::invalid_argument("QrCode: no text to encode");
    }
    m_size = code->width;
    m_modules.resize(std::size_t(m_size) * std::size_t(m_size));
    // Bit 0 of each byte is the module's colour; the others say which part
    // of the symbol it belongs to.
    for (std::size_t i = 0; i < m_modules.size(); ++i)
        m_modules[i] = code->data[i] & 1;
}
