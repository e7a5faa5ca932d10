/*
 * Keeps a window's position in a small JSON file and finds a place for it at the next start.
 * placeWindow reads the file, fits the stored geometry to the present screens and falls back to a
 * centred first geometry when nothing stored is usable. The fitting works on plain rectangles in
 * virtual desktop coordinates, without asking for a widget or a screen.
 */
#include "ui/app/window_placement.h"

#include "platform/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace brannox::ui {

namespace {

// The screen area the window can really use: its available area less the frame.
QRect usable(const QRect& available) {
    // Most of the height allowance goes to the top, for the title bar. An area of 1920 x 1040 at
    // (0, 0) becomes 1896 x 992 at (12, 40).
    return available.adjusted(frameAllowance.width() / 2, frameAllowance.height() - 8,
                              -frameAllowance.width() / 2, -8);
}

QSize fitted(QSize size, const QRect& room, QSize minimum) {
    // The minimum is applied last and so wins: on a screen smaller than the minimum the window
    // overhangs instead of shrinking further.
    return size.boundedTo(room.size()).expandedTo(minimum);
}

qint64 overlap(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    // Widening one factor before multiplying makes the product 64-bit, so large areas cannot
    // overflow an int.
    return common.isEmpty() ? 0 : static_cast<qint64>(common.width()) * common.height();
}

} // namespace

QRect firstGeometry(const QRect& available, QSize preferred, QSize minimum) {
    const QRect room = usable(available);
    QRect geometry(QPoint(0, 0), fitted(preferred, room, minimum));
    geometry.moveCenter(room.center());
    return geometry;
}

std::optional<WindowPlacement> restoredPlacement(const WindowPlacement& stored,
                                                 const QList<QRect>& availableAreas,
                                                 QSize minimum) {
    if (!stored.geometry.isValid()) {
        return std::nullopt;
    }
    // max_element keeps the first of equal areas, so on a tie the screen listed first, the primary
    // one, is chosen.
    const auto best = std::max_element(
        availableAreas.begin(), availableAreas.end(), [&stored](const QRect& a, const QRect& b) {
            return overlap(stored.geometry, a) < overlap(stored.geometry, b);
        });
    // The end check must come first: with no screens there is nothing to dereference.
    if (best == availableAreas.end() || overlap(stored.geometry, *best) == 0) {
        return std::nullopt;
    }
    const QRect room = usable(*best);
    // With a room from x = 12 and 1896 wide, a window 1000 wide may start at 908 at most, so a
    // stored x of 1500 becomes 908. The + 1 below is needed because QRect::right() is the last
    // pixel inside.
    QRect geometry(stored.geometry.topLeft(), fitted(stored.geometry.size(), room, minimum));
    // Wholly on that screen, title bar included.
    geometry.moveLeft(std::clamp(geometry.left(), room.left(),
                                 std::max(room.left(), room.right() + 1 - geometry.width())));
    // The upper bound is never let below the lower one, which std::clamp requires. A window taller
    // than the room therefore sits at its top, with the title bar in reach.
    geometry.moveTop(std::clamp(geometry.top(), room.top(),
                                std::max(room.top(), room.bottom() + 1 - geometry.height())));
    return WindowPlacement{geometry, stored.maximized};
}

QString windowPlacementPath() {
    return QFileInfo(PreferencesStore::defaultPath()).dir().filePath(QStringLiteral("window.json"));
}

std::optional<WindowPlacement> readWindowPlacement(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Broken or cut-off JSON gives an empty object, whose missing numbers read as 0; the zero size
    // then fails the validity check below.
    const QJsonObject object = QJsonDocument::fromJson(file.read(4096)).object();
    const QRect geometry(object.value(QStringLiteral("x")).toInt(),
                         object.value(QStringLiteral("y")).toInt(),
                         object.value(QStringLiteral("width")).toInt(),
                         object.value(QStringLiteral("height")).toInt());
    if (!geometry.isValid()) {
        return std::nullopt;
    }
    return WindowPlacement{geometry, object.value(QStringLiteral("maximized")).toBool()};
}

bool writeWindowPlacement(const QString& path, const WindowPlacement& placement) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QJsonObject object{
        {QStringLiteral("x"), placement.geometry.x()},
        {QStringLiteral("y"), placement.geometry.y()},
        {QStringLiteral("width"), placement.geometry.width()},
        {QStringLiteral("height"), placement.geometry.height()},
        {QStringLiteral("maximized"), placement.maximized},
    };
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    // A failed write needs no check of its own: QSaveFile remembers it, and commit then returns
    // false and leaves the previous file in place.
    return file.commit();
}

WindowPlacement placementOf(const QWidget& window) {
    const bool maximized = window.isMaximized();
    // While maximised, geometry() is the maximised area; the normal geometry is what the window
    // returns to later.
    return {maximized ? window.normalGeometry() : window.geometry(), maximized};
}

bool placeWindow(QWidget& window, const QString& path, QSize preferred) {
    QList<QRect> areas;
    // The primary screen goes in first because both the tie rule and the first-start fallback rely
    // on that order.
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        areas.append(primary->availableGeometry());
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) {
            areas.append(screen->availableGeometry());
        }
    }
    const QSize minimum = window.minimumSize();
    if (const auto stored = readWindowPlacement(path)) {
        if (const auto placement = restoredPlacement(*stored, areas, minimum)) {
            // Only the normal geometry is set here. The maximised flag is returned for the caller
            // to act on when showing the window.
            window.setGeometry(placement->geometry);
            return placement->maximized;
        }
    }
    if (!areas.isEmpty()) {
        window.setGeometry(firstGeometry(areas.first(), preferred, minimum));
    } else {
        window.resize(preferred);
    }
    return false;
}

} // namespace brannox::ui
