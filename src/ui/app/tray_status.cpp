/*
 * Turns the home state into one of four tray states, paints an icon for each and decides which
 * moves between states deserve a notification. The colours, arc, glow and badge of an icon come
 * from one look per state, and its measures follow from the side length, so one drawing routine
 * serves all sizes. Nothing is remembered between calls: the caller supplies the state before and
 * after.
 */
#include "ui/app/tray_status.h"

#include "app/tamsel_home_state.h"
#include "ui/theme/neon_palette.h"
#include "ui/theme/ui_fonts.h"
#include "ui/theme/window_texts.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace brannox::ui {

TrayState trayStateOf(const TamselHomeState& home) {
    const HomeFields& f = home.fields();
    // The order of the checks decides. While connected only the tunnel's health counts, and an
    // attempt under way wins over an error status, so a retry shows as connecting rather than as
    // failed.
    if (f.connected) {
        return f.tunnelHealth.lost() ? TrayState::error : TrayState::on;
    }
    if (f.connecting) {
        return TrayState::connecting;
    }
    // Start-up counts as failed only when it is no longer running and left an error text; a
    // controller that has not started yet shows as off.
    const bool startFailed = !f.initialized && !f.initializing && !f.initializationError.isEmpty();
    if (f.vpnStatus == QLatin1String("error") || startFailed) {
        return TrayState::error;
    }
    return TrayState::off;
}

namespace {

struct TrayLook {
    QColor ring;
    QColor letter;
    QColor ground;
    double arcDegrees; // of the ring drawn; the rest shows as a faint track
    bool glow;
    bool mark;
};

TrayLook lookOf(TrayState state) {
    switch (state) {
    case TrayState::connecting:
        return {QColor::fromRgb(palette::paleCyan),
                QColor::fromRgb(palette::paleCyan),
                QColor(0x10, 0x06, 0x22),
                270,
                false,
                false};
    case TrayState::on:
        return {QColor::fromRgb(palette::cyan),
                QColor::fromRgb(palette::white),
                QColor(0x2A, 0x00, 0x3D),
                360,
                true,
                false};
    case TrayState::error:
        return {QColor::fromRgb(palette::negative),
                QColor::fromRgb(palette::negative),
                QColor(0x22, 0x00, 0x18),
                360,
                false,
                true};
    // Off leaves the switch so that the function ends in a return whatever value comes in.
    case TrayState::off:
        break;
    }
    return {withAlpha(palette::white, 0.5),
            withAlpha(palette::white, 0.8),
            QColor(0x16, 0x12, 0x1C),
            360,
            false,
            false};
}

// Centres the letter by the box of its outline rather than by font metrics, because side bearings
// and line height would push it visibly off the middle of a small icon.
QPainterPath letterPath(double side, const QPointF& centre) {
    QPainterPath path;
    path.addText(QPointF(0, 0), textFont(side * 0.56, QFont::Black), QStringLiteral("B"));
    const QRectF box = path.boundingRect();
    return path.translated(centre - box.center());
}

} // namespace

QImage trayIconImage(TrayState state, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const TrayLook look = lookOf(state);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = side;
    const QPointF centre(s / 2, s / 2);
    const double stroke = qMax(1.5, s * 0.1);
    // The pen straddles the ellipse, so half the stroke comes off the radius. At 64 pixels the
    // stroke is 6.4 and the radius 32 - 3.2 - 1.28 = 27.52; the ring's outer edge at 30.72 then
    // meets the edge of the disc.
    const double ringRadius = s / 2 - stroke / 2 - s * 0.02;

    QRadialGradient ground(QPointF(s * 0.5, s * 0.4), s * 0.6);
    ground.setColorAt(0, look.ground);
    ground.setColorAt(1, Qt::black);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawEllipse(centre, s / 2 - s * 0.02, s / 2 - s * 0.02);

    const QRectF ring(centre.x() - ringRadius, centre.y() - ringRadius, 2 * ringRadius,
                      2 * ringRadius);
    // The wider, translucent stroke goes down first; the solid ring painted later covers its
    // middle and leaves a soft rim on both sides.
    if (look.glow) {
        QColor glow = look.ring;
        glow.setAlphaF(0.35F);
        p.setPen(QPen(glow, stroke * 1.9));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
    }
    p.setBrush(Qt::NoBrush);
    if (look.arcDegrees < 360) {
        QColor track = look.ring;
        track.setAlphaF(0.22F);
        p.setPen(QPen(track, stroke));
        p.drawEllipse(ring);
        // The arc starts at twelve o'clock and its negative span runs clockwise: 270 degrees
        // become -4320, ending at nine o'clock, so the faint track shows in the upper left
        // quarter.
        p.setPen(QPen(look.ring, stroke, Qt::SolidLine, Qt::RoundCap));
        // Qt's angles are sixteenths of a degree, counter-clockwise from three o'clock.
        p.drawArc(ring, 90 * 16, -static_cast<int>(look.arcDegrees * 16));
    } else {
        p.setPen(QPen(look.ring, stroke));
        p.drawEllipse(ring);
    }

    p.setPen(Qt::NoPen);
    p.setBrush(look.letter);
    p.drawPath(letterPath(s, centre + QPointF(s * 0.01, 0)));

    if (look.mark) {
        // A round badge with "!" at the lower right: the error is told by shape, not only colour.
        const double badge = s * 0.25;
        const QPointF at(s - badge - s * 0.01, s - badge - s * 0.01);
        p.setBrush(look.ring);
        p.setPen(QPen(Qt::black, qMax(1.0, s * 0.04)));
        p.drawEllipse(at, badge, badge);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const double bar = badge * 0.32;
        // At 64 pixels the badge radius is 16: the bar runs from 9.92 above the centre to 2.56
        // below it, and the dot's centre lies 8 below, which keeps a gap between the two.
        p.drawRoundedRect(QRectF(at.x() - bar / 2, at.y() - badge * 0.62, bar, badge * 0.78),
                          bar / 2, bar / 2);
        p.drawEllipse(QPointF(at.x(), at.y() + badge * 0.5), bar * 0.6, bar * 0.6);
    }
    return image;
}

QIcon trayIcon(TrayState state) {
    QIcon icon;
    // Each size is painted afresh instead of scaled from a larger one, so strokes stay crisp at 16
    // pixels.
    for (const int side : {16, 20, 24, 32, 40, 48, 64}) {
        icon.addPixmap(QPixmap::fromImage(trayIconImage(state, side)));
    }
    return icon;
}

std::optional<TrayNotice> trayNoticeFor(TrayState before, TrayState after, const QString& errorText,
                                        const QString& lostTitle) {
    // Only a move into error can give a notice; staying in error gives none, so repeated updates
    // do not repeat the message.
    if (after != TrayState::error || before == after) {
        return std::nullopt;
    }
    if (before == TrayState::on && !lostTitle.isEmpty()) {
        return TrayNotice{lostTitle, errorText};
    }
    if (before == TrayState::on) {
        return TrayNotice{texts::trayVpnDropped(), errorText};
    }
    if (before == TrayState::connecting) {
        return TrayNotice{texts::trayConnectFailed(), errorText};
    }
    // A move from off to error, as when start-up fails, gives no notice.
    return std::nullopt;
}

TrayNotice hiddenToTrayNotice() {
    return {texts::programName(), texts::trayHiddenToTray()};
}

} // namespace brannox::ui
