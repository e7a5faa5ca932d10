/*
 * Builds a modal dialog as a child widget that covers its host and paints a dimmed backdrop with a
 * centred panel on it. The constructor sets up the fixed frame of title, scrolling body and action
 * row; callers then fill it through addBody() and addAction() and call open(). refit() is the one
 * place that computes the panel's geometry, and opening, body changes and host resizes go through
 * it. Esc and backdrop clicks end in closeDialog(), which runs once and leaves deletion to the
 * event loop.
 */
#include "ui/dialogs/tamsel_dialog.h"

#include "ui/controls/dialog_controls.h"
#include "ui/theme/glow_cache.h"
#include "ui/theme/glow_layer.h"
#include "ui/theme/neon_paint.h"
#include "ui/theme/neon_palette.h"
#include "ui/theme/ui_fonts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace brannox::ui {

namespace {

constexpr double panelRadius = 28;
constexpr int sidePadding = 22;
constexpr int windowSideRoom = 16;
constexpr int bodyGlowRoom = 14;

// The panel takes its own clicks, so that only clicks outside it reach the backdrop.
class DialogPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintPanel(painter, QRectF(rect()), panelRadius, withAlpha(palette::dialogGround, 0.98),
                   withAlpha(palette::white, 0.13));
    }
};

} // namespace

TamselDialog::TamselDialog(const QString& title, QWidget* host) : QWidget(host), m_title(title) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    hide();

    m_panel = new DialogPanel(this);
    m_panel->setAccessibleName(title);
    auto* column = new QVBoxLayout(m_panel);
    // The body's glows need room that the scroll area would otherwise cut off, so the column's
    // side margins shrink by this inset and each part adds back what it needs. The title adds all
    // of it and starts 22 from the panel's edge; the action row adds 8 less and starts at 14.
    const int inset = dialogRowMargin + bodyGlowRoom;
    column->setContentsMargins(sidePadding - inset, 22, sidePadding - inset, 14);
    column->setSpacing(0);

    m_titleLabel = new QLabel(title, m_panel);
    m_titleLabel->setFont(textFont(22, QFont::Black, 0.4));
    m_titleLabel->setStyleSheet(QStringLiteral("color: #FF2BF7;"));
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setContentsMargins(inset, 0, inset, 0);
    column->addWidget(m_titleLabel);

    m_scroll = new QScrollArea(m_panel);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60); border-radius: 4px;"
        " min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
    // The controls' glows are painted beneath them by the body, inside this much room.
    m_body = new GlowLayer();
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(bodyGlowRoom, bodyGlowRoom, bodyGlowRoom, bodyGlowRoom);
    m_bodyLayout->setSpacing(0);
    // The stretch stays last and takes up spare height, so the controls keep to the top. addBody()
    // relies on it being there.
    m_bodyLayout->addStretch(1);
    m_scroll->setWidget(m_body);
    // The panel's ground shows through (setWidget turns the body's filling on).
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    auto* actionsRow = new QWidget(m_panel);
    m_actionsLayout = new QHBoxLayout(actionsRow);
    m_actionsLayout->setContentsMargins(inset - 8, 0, inset - 8, 0);
    m_actionsLayout->setSpacing(6);
    m_actionsLayout->addStretch(1);
    column->addWidget(actionsRow);

    // The filter reports the host's resizes to eventFilter(). The host must not be null here,
    // although refit() copes with a missing parent.
    host->installEventFilter(this);
    // Whatever awaits the dialog resumes even when it goes without being closed.
    connect(this, &QObject::destroyed, [done = m_closed]() mutable { done.complete(); });
}

// The members are already gone when destroyed is emitted, so the constructor's handler holds its
// own copy of the completer. After a normal close that handler still runs and calls complete() a
// second time.
TamselDialog::~TamselDialog() = default;

void TamselDialog::addBody(QWidget* control) {
    control->setParent(m_body);
    // Inserted just before the closing stretch: with two controls present count() is 3, and the
    // new one goes in at index 2.
    m_bodyLayout->insertWidget(m_bodyLayout->count() - 1, control);
    // Before the dialog is shown no layout is needed, since open() does it.
    if (isVisible()) {
        refit();
    }
}

QList<QWidget*> TamselDialog::bodyControls() const {
    QList<QWidget*> controls;
    for (int i = 0; i < m_bodyLayout->count(); ++i) {
        // The stretch is an item without a widget and is skipped here.
        if (QWidget* widget = m_bodyLayout->itemAt(i)->widget()) {
            controls.append(widget);
        }
    }
    return controls;
}

NeonTextButton* TamselDialog::addAction(const QString& label, bool primary,
                                        std::function<void()> action) {
    auto* button = new NeonTextButton(label, primary, m_panel);
    // The dialog is the connection's context, so no click is delivered after it is gone. An empty
    // action would throw when clicked.
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    m_actionsLayout->addWidget(button);
    m_actions.append(button);
    return button;
}

QList<NeonTextButton*> TamselDialog::actions() const {
    return m_actions;
}

void TamselDialog::refit() {
    QWidget* host = parentWidget();
    if (!host) {
        return;
    }
    // The dialog covers the host from its origin, so panel positions below are the same in both.
    setGeometry(host->rect());
    const int width = qMin(maxPanelWidth, host->width() - 2 * windowSideRoom);
    QLayout* column = m_panel->layout();
    const QMargins margins = column->contentsMargins();
    const int bodyWidth = width - margins.left() - margins.right();
    // The body is measured directly because the scroll area's own size hint does not follow its
    // content. Wrapped text makes the height depend on the width, which must therefore be settled
    // first.
    const int bodyHeight = m_body->layout()->hasHeightForWidth()
                               ? m_body->layout()->heightForWidth(bodyWidth)
                               : m_body->sizeHint().height();
    const int titleHeight = m_titleLabel->heightForWidth(bodyWidth);
    const int actionsHeight = m_actionsLayout->sizeHint().height();
    const int natural = margins.top() + titleHeight + column->spacing() + bodyHeight +
                        column->spacing() + actionsHeight + margins.bottom();
    // In a host 700 high, a natural height of 900 is cut to 636 and the body scrolls. In one 150
    // high the limit would be 86, and the floor of 120 wins.
    const int height = qMax(120, std::min({natural, maxPanelHeight, host->height() - heightRoom}));
    m_panel->setGeometry((host->width() - width) / 2, (host->height() - height) / 2, width, height);
    update();
}

void TamselDialog::open() {
    refit();
    show();
    raise();
    // Enter presses whatever has the focus: never a hidden control, never one that changes
    // something the user did not ask for.
    const auto usable = [this](const QWidget* control) {
        // isVisibleTo() asks whether the control would show along with the dialog, so the answer
        // does not depend on the window being on screen.
        return control && control->isVisibleTo(this) && control->isEnabled();
    };
    QWidget* focus = usable(m_defaultFocus) ? m_defaultFocus.data() : nullptr;
    // Takes the first usable plain action only if the default focus was not usable. With neither,
    // the dialog itself gets the focus, so Esc still arrives.
    for (NeonTextButton* action : m_actions) {
        if (!focus && !action->isPrimary() && usable(action)) {
            focus = action;
        }
    }
    (focus ? focus : static_cast<QWidget*>(this))->setFocus(Qt::PopupFocusReason);
}

void TamselDialog::closeDialog() {
    if (m_closedFlag) {
        return;
    }
    // Set before anything is emitted, so a handler of finished() that closes again returns at
    // once.
    m_closedFlag = true;
    hide();
    if (parentWidget()) {
        parentWidget()->removeEventFilter(this);
    }
    // Deferred deletion lets a button's click handler close the dialog and still finish. Handlers
    // of finished() must not delete it directly, because m_closed is used afterwards.
    deleteLater();
    Q_EMIT finished();
    m_closed.complete();
}

bool TamselDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && !m_closedFlag) {
        refit();
    }
    // The base returns false, so the host still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TamselDialog::mousePressEvent(QMouseEvent* event) {
    // Accepted even inside the panel's bounds, because an ignored press would travel on to the
    // host beneath.
    event->accept();
    if (!m_panel->geometry().contains(event->position().toPoint())) {
        closeDialog();
    }
}

void TamselDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        closeDialog();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TamselDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), withAlpha(palette::black, 0.56));
    const QRectF panel = m_panel->geometry();
    const double dpr = devicePixelRatioOf(this);
    // The glows belong to the dialog because the panel cannot paint outside its own rectangle. As
    // a child the panel is drawn later and covers their inner part.
    paintPanelGlow(painter, panel, panelRadius, 46, 0, palette::magenta, 0.30, dpr);
    paintPanelGlow(painter, panel, panelRadius, 24, 0, palette::cyan, 0.16, dpr);
}

} // namespace brannox::ui
