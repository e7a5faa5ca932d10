/*
 * Pure sizing rules: the globe is bound by the height in a wide area and by the width in a narrow
 * one.
 */
#include "ui/main_screen/screen_layout.h"

#include <algorithm>

namespace brannox::ui::screen_layout {

double earthSize(QSizeF available) {
    if (available.width() >= wideFromWidth) {
        return std::min(0.62 * available.height(), 430.0);
    }
    // 300 wide gives 258; from about 384 the cap holds.
    return std::min(0.86 * available.width(), 330.0);
}

bool isWide(double width) {
    return width >= wideFromWidth;
}

double contentWidth(double availableWidth) {
    return std::min(availableWidth, maxContentWidth);
}

} // namespace brannox::ui::screen_layout
