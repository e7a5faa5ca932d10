/*
 * Shows a short message at the bottom of its host widget and hides it by a single-shot timer.
 * showMessage() stores the text, places the bar and starts the time; an event filter on the host
 * places it again on a resize while it is visible. Placing and painting must lay out the text with
 * the same font, width and line limit, or the measured height no longer fits.
 */
#include "ui/app/snack_bar.h"

#include "ui/theme/neon_paint.h"
#include "ui/theme/neon_palette.h"
#include "ui/theme/ui_fonts.h"
#include "ui/theme/wrapped_text.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace brannox::ui {

namespace {
constexpr int glowRoom = 28;
constexpr int maxWidth = 620;
constexpr int sideRoom = 16;
constexpr int bottomRoom = 18;
constexpr double padding = 16;

QFont messageFont() {
    return textFont(15, QFont::DemiBold);
}
} // namespace

SnackBar::SnackBar(QWidget* host) : QWidget(host), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    // It only informs: taps go to whatever is beneath it, its glow room included.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    host->installEventFilter(this);
}

void SnackBar::showMessage(const QString& message) {
    m_message = message;
    // Screen readers read it as an alert: its name is the message itself.
    setAccessibleName(message);
    _place();
    show();
    raise();
    update();
    // Starting a running timer begins its time afresh, so a new message gets the full showMs.
    m_timer->start(showMs);
}

int SnackBar::remainingMs() const {
    // An inactive QTimer reports -1 as its remaining time; callers get 0 instead.
    return m_timer->isActive() ? m_timer->remainingTime() : 0;
}

void SnackBar::_place() {
    QWidget* host = parentWidget();
    if (!host) {
        return;
    }
    // For a host 400 wide the bar gets 400 - 32 = 368 and the widget 368 + 56 = 424; from 652 on
    // the bar stays at 620.
    const int width = qMin(maxWidth, host->width() - 2 * sideRoom) + 2 * glowRoom;
    const double textWidth = width - 2 * glowRoom - 2 * padding;
    const WrappedText text(m_message, messageFont(), textWidth, 3);
    const int height = static_cast<int>(std::ceil(text.height() + 2 * padding)) + 2 * glowRoom;
    // The glow may reach past the host's edges: at width 424 in a host of 400, x is -12 and the
    // bar itself starts at -12 + 28 = 16. Adding glowRoom to y likewise leaves the bar's lower
    // edge bottomRoom above the host's.
    setGeometry((host->width() - width) / 2, host->height() - bottomRoom - height + glowRoom, width,
                height);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        _place();
    }
    return QWidget::eventFilter(watched, event);
}

void SnackBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bar = QRectF(rect()).adjusted(glowRoom, glowRoom, -glowRoom, -glowRoom);
    paintPanelGlow(painter, bar, 16, 18, 0, palette::magenta, 0.30, devicePixelRatioOf(this));
    paintPanel(painter, bar, 16, withAlpha(palette::snackGround, 0.97),
               withAlpha(palette::titleMagenta, 0.35));
    const WrappedText text(m_message, messageFont(), bar.width() - 2 * padding, 3);
    text.paint(painter, QPointF(bar.left() + padding, bar.top() + padding),
               QColor::fromRgb(palette::white));
}

} // namespace brannox::ui
