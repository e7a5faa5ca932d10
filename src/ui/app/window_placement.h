#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QWidget;

namespace brannox::ui {

// Where the window stands: its normal (not maximised) geometry without the frame, in virtual
// desktop coordinates, and whether it is maximised.
struct WindowPlacement {
    QRect geometry;
    bool maximized = false;
    bool operator==(const WindowPlacement&) const = default;
};

// The room left around a window for its frame and title bar, so that a window of the first size
// still fits whole on the screen.
inline constexpr QSize frameAllowance{24, 48};

// The first start: the preferred size, made smaller where the screen's available area (without
// the task bar) is smaller, never below the minimum, centred on that area.
QRect firstGeometry(const QRect& available, QSize preferred, QSize minimum);

// A stored placement as it can be shown on the screens there are now (their available areas, the
// primary first): kept on the screen that holds most of it, made to fit that screen and moved
// onto it; none when no screen holds any of it (a monitor that is gone), so the first-start rule
// applies.
std::optional<WindowPlacement> restoredPlacement(const WindowPlacement& stored,
                                                 const QList<QRect>& availableAreas, QSize minimum);

// The file beside the preferences that keeps the placement across starts.
QString windowPlacementPath();
// The stored placement, or none when there is none or it cannot be read.
std::optional<WindowPlacement> readWindowPlacement(const QString& path);
// Writes the placement atomically (a crash never leaves half a file); false when it failed.
bool writeWindowPlacement(const QString& path, const WindowPlacement& placement);

// The window's placement now.
WindowPlacement placementOf(const QWidget& window);
// Gives the window its placement for this start, from the file when it holds a usable one; tells
// whether it is to be shown maximised.
bool placeWindow(QWidget& window, const QString& path, QSize preferred);

} // namespace brannox::ui
