#pragma once

#include <QByteArray>

#include <vector>

// A QR code as its grid of modules, dark or light, without the quiet zone
// around it. How it is drawn is up to the caller.
class QrCode final
{
public:
    // The code for those bytes, at medium error correction in the smallest
    // version that holds them. Throws std::length_error when no version
    // does, std::invalid_argument for no bytes at all, and std::bad_alloc
    // when memory runs out.
    explicit QrCode(const QByteArray &text);

    // Modules along one side.
    int size() const { return m_size; }
    bool isDark(int x, int y) const { return m_modules[std::size_t(y) * std::size_t(m_size) + std::size_t(x)]; }

    // The light margin a reader needs around the grid, in modules.
    static constexpr int QuietZone = 4;

private:
    int m_size = 0;
    std::vector<bool> m_modules;
};
