#pragma once

#include <QColor>
#include <QRgb>

namespace brannox::ui {

// The neon look: a black ground, cyan and magenta accents, translucent white panels. Only the
// colours that encode something are fixed; the rest follow from them.
namespace palette {
inline constexpr QRgb cyan = 0xFF00E5FF;
inline constexpr QRgb paleCyan = 0xFFBFF8FF;  // the status while connecting, the button's end
inline constexpr QRgb lightCyan = 0xFF94F5FF; // dialog values
inline constexpr QRgb deepTeal = 0xFF001A24;  // the button's start, the selected server row
inline constexpr QRgb magenta = 0xFFFF00F5;
inline constexpr QRgb titleMagenta = 0xFFFF2BF7;
inline constexpr QRgb hotPink = 0xFFFF00B8; // the full-width button's start
inline constexpr QRgb negative = 0xFFFF6A9E;
inline constexpr QRgb dialogGround = 0xFF07000D;
inline constexpr QRgb snackGround = 0xFF14001E;
inline constexpr QRgb white = 0xFFFFFFFF;
inline constexpr QRgb black = 0xFF000000;
} // namespace palette

// The colour with an alpha from 0 to 1.
inline QColor withAlpha(QRgb rgb, double alpha) {
    QColor colour = QColor::fromRgb(rgb);
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

} // namespace brannox::ui
