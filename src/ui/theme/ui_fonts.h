#pragma once

#include <QFont>
#include <QString>

namespace brannox::ui {

// The bundled fonts: Inter (Cyrillic, weights up to Black) for text, Material Icons for icons.
// Loaded once at start so the window looks the same on every machine.
struct FontLoadResult {
    bool textFont = false;
    bool iconFont = false;
    bool complete() const { return textFont && iconFont; }
};
FontLoadResult loadBundledFonts();

// Text in the bundled family at a pixel size and weight; letter spacing in pixels.
QFont textFont(double pixelSize, QFont::Weight weight, double letterSpacing = 0);
// The icon font at a pixel size.
QFont iconFont(double pixelSize);

} // namespace brannox::ui
