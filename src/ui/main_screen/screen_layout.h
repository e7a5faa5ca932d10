#pragma once

#include <QMarginsF>
#include <QSizeF>

namespace brannox::ui {

// The main screen's geometry rules, free of widgets.
namespace screen_layout {

// Around everything: 26 left and right, 18 at the top, 20 at the bottom.
inline constexpr QMarginsF margins{26, 18, 26, 20};
inline constexpr double headerGap = 8;
inline constexpr double maxContentWidth = 1120;
// From this width of the main content on, the globe stands left of the controls.
inline constexpr double wideFromWidth = 980;
inline constexpr double wideGap = 24;
inline constexpr double globeParts = 11;
inline constexpr double columnParts = 10;
inline constexpr double narrowGap = 8;
// The control column of the narrow layout is kept readable on a wide-ish window.
inline constexpr double narrowColumnMaxWidth = 560;
inline constexpr double columnSpacing = 14;

// The globe's box for the size available inside the margins.
double earthSize(QSizeF available);
bool isWide(double contentWidth);
// The content's width for the width inside the margins.
double contentWidth(double availableWidth);

} // namespace screen_layout

} // namespace brannox::ui
