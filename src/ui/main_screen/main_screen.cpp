/*
 * Builds the main screen's widgets, places them for a wide or a narrow window, and keeps them in
 * step with the controller. A state change goes through _homeChanged() to refresh(), which calls
 * _layout() only when the status panel needs another height. Resizing goes straight to _layout(),
 * which leaves the column to _placeColumn() and the narrow layout's globe to _placeNarrowEarth().
 * Show, hide and window events lead to _followVisibility(), which starts or stops the animation
 * clock.
 */
#include "ui/main_screen/main_screen.h"

#include "app/tamsel_home_state.h"
#include "ui/controls/app_header.h"
#include "ui/controls/connect_button.h"
#include "ui/controls/info_tile.h"
#include "ui/controls/mini_action_button.h"
#include "ui/controls/status_panel.h"
#include "ui/dialogs/home_dialogs.h"
#include "ui/main_screen/screen_animations.h"
#include "ui/main_screen/screen_layout.h"
#include "ui/theme/glow_layer.h"
#include "ui/theme/window_texts.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <cmath>

namespace brannox::ui {

namespace {

namespace L = screen_layout;

// The column's controls keep room around their panels for glows; the scroll area is widened by
// the largest of them so that no glow is cut at the column's sides.
constexpr int columnRoom = ConnectButton::glowMargin;

int roundi(double value) {
    return static_cast<int>(std::lround(value));
}

// The widget rectangle for a panel: rounded to whole pixels, then grown by `margin` on all four
// sides, so left 10, width 100 and margin 8 give 2 and 116.
QRect around(double left, double top, double width, double height, int margin) {
    return {roundi(left) - margin, roundi(top) - margin, roundi(width) + 2 * margin,
            roundi(height) + 2 * margin};
}

} // namespace

MainScreen::MainScreen(TamselHomeState& home, HomeDialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_home(home.ref()), m_dialogs(dialogs.ref()) {
    setMinimumSize(360, 520);
    m_space = new ScreenSpace(this);
    m_header = new AppHeader(m_space);
    m_earth = new ScreenEarth(m_space);

    m_scroll = new QScrollArea(m_space);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(0, 229, 255, 70); border-radius: 4px;"
        " min-height: 32px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
    // The column's glows are painted beneath its controls by the content.
    m_scrollContent = new GlowLayer();
    // The scroll area takes ownership of the content here. With resizing off, the content keeps
    // the size _layout() gives it, which may be taller than the viewport.
    m_scroll->setWidget(m_scrollContent);
    m_scroll->setWidgetResizable(false);
    // Both see through to the space behind (setWidget turns the content's filling on).
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scrollContent->setAutoFillBackground(false);

    // Lowest first: the connect button's glow room lies under its neighbours, which keep their
    // taps.
    m_connect = new ConnectButton(m_scrollContent);
    m_status = new StatusPanel(m_scrollContent);
    m_server = new InfoTile(Icon::sparkle, texts::serverTileLabel(), m_scrollContent);
    m_support = new MiniActionButton(Icon::supportAgent, texts::supportButton(), m_scrollContent);
    m_settings = new MiniActionButton(Icon::settings, texts::settingsButton(), m_scrollContent);
    // The keyboard goes down the column as it is seen: connect, support, settings.
    setTabOrder(m_connect, m_support);
    setTabOrder(m_support, m_settings);

    // The globe is not a child of the scrolled content, so scrolling has to move it by hand; in
    // the wide layout it stands beside the column and stays put.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_wide) {
            _placeNarrowEarth();
        }
    });

    m_animations = new ScreenAnimations(this);
    connect(m_animations, &ScreenAnimations::pulseChanged, this, [this](double pulse) {
        m_connect->setPulse(pulse, haloStep(pulse));
        m_earth->setPulse(pulse);
    });
    connect(m_animations, &ScreenAnimations::spinChanged, this,
            [this](double spin) { m_earth->setRotation(spin); });
    // The clock wakes only for a step the globe, its halo or the button's glows would show.
    const QPointer<ScreenEarth> earthRef(m_earth);
    m_animations->setSteps(
        [earthRef](double spin) { return earthRef ? earthRef->rotationStepFor(spin) : 0; },
        [earthRef](double pulse) { return earthRef ? earthRef->pulseStepFor(pulse) : 0; });

    const ScopeRef<HomeDialogs> dialogsRef = dialogs.ref();
    const ScopeRef<TamselHomeState> homeRef = home.ref();
    connect(m_connect, &ConnectButton::tapped, this, [dialogsRef, homeRef] {
        if (dialogsRef && homeRef) {
            dialogsRef->_withHaptic([homeRef] { homeRef->pressConnectButton(); });
        }
    });
    connect(m_support, &QAbstractButton::clicked, this, [dialogsRef] {
        if (dialogsRef) {
            dialogsRef->_withHaptic([dialogsRef] {
                dialogsRef->_openExternal(dialogsRef->desktop().supportUrl,
                                          texts::supportOpenFailed());
            });
        }
    });
    connect(m_settings, &QAbstractButton::clicked, this, [dialogsRef] {
        if (dialogsRef) {
            dialogsRef->_withHaptic(
                [dialogsRef] { dialogsRef->start(dialogsRef->_showSettingsDialog()); });
        }
    });
    connect(&home, &TamselHomeState::changed, this, &MainScreen::_homeChanged);
    // Fills the controls for the first time. The column has no width yet, so this cannot lead to a
    // layout; that comes with the first resize event.
    refresh();
}

MainScreen::~MainScreen() = default;

// While hidden, any number of changes leave just one flag behind, and showEvent() makes up for
// them with a single refresh. A minimised window still counts as visible to isVisible(), so it
// goes on refreshing.
void MainScreen::_homeChanged() {
    if (isVisible()) {
        refresh();
    } else {
        m_refreshWhenShown = true;
    }
}

void MainScreen::refresh() {
    m_refreshWhenShown = false;
    if (!m_home) {
        return;
    }
    const MainContent content = MainContent::of(*m_home);
    if (content == m_content) {
        return;
    }
    m_content = content;
    m_status->setStatus(content.statusTitle, content.statusSubtitle, content.statusColour);
    m_server->setValue(content.serverTitle);
    m_connect->setLook(content.button);
    // The other panels have constant heights, so only a new status height moves the column. The
    // width includes the glow margins, as in _placeColumn(); a column width of 0 means no layout
    // has run yet.
    if (m_columnWidth > 0 &&
        m_status->heightForWidth(roundi(m_columnWidth) + 2 * StatusPanel::glowMargin) !=
            m_statusHeight) {
        _layout();
    }
}

// The height from the top of the status panel to the bottom of the settings button. It has to add
// up the same panels and gaps as _placeColumn(), or the centring and the scroll range go wrong.
// heightForWidth() is asked for the whole widget, so the glow margins are added to the width and
// taken off the height.
double MainScreen::_columnHeight(double width) const {
    const double status = m_status->heightForWidth(roundi(width) + 2 * StatusPanel::glowMargin) -
                          2.0 * StatusPanel::glowMargin;
    return status + L::columnSpacing + InfoTile::panelHeight + L::columnSpacing +
           ConnectButton::barHeight + 2 * (L::columnSpacing + MiniActionButton::panelHeight);
}

// Stacks the panels from `top` down, in the content's coordinates. `y` follows the panels' edges,
// not the widgets': each widget reaches beyond its panel by its own glow margin. The width and the
// status height are kept for refresh() to compare against.
void MainScreen::_placeColumn(double left, double top, double width) {
    m_columnWidth = width;
    m_statusHeight = m_status->heightForWidth(roundi(width) + 2 * StatusPanel::glowMargin);
    const double status = m_statusHeight - 2.0 * StatusPanel::glowMargin;
    double y = top;
    m_status->setGeometry(around(left, y, width, status, StatusPanel::glowMargin));
    y += status + L::columnSpacing;
    m_server->setGeometry(around(left, y, width, InfoTile::panelHeight, InfoTile::glowMargin));
    y += InfoTile::panelHeight + L::columnSpacing;
    m_connect->setGeometry(
        around(left, y, width, ConnectButton::barHeight, ConnectButton::glowMargin));
    y += ConnectButton::barHeight + L::columnSpacing;
    // The two small buttons one under the other, support first.
    m_support->setGeometry(
        around(left, y, width, MiniActionButton::panelHeight, MiniActionButton::glowMargin));
    y += MiniActionButton::panelHeight + L::columnSpacing;
    m_settings->setGeometry(
        around(left, y, width, MiniActionButton::panelHeight, MiniActionButton::glowMargin));
}

void MainScreen::_placeNarrowEarth() {
    // The globe stays on the space behind the scrolling column, so that its halo is not cut at
    // the column's top edge; it follows the scrolling, and only the sphere is kept inside it.
    const QPoint content = m_scrollContent->mapTo(m_space, QPoint(0, 0));
    // The mapped origin already contains the scrolling: with the viewport's top at 100 and 40
    // scrolled away, it is at 60, and a centre at 165 in the content lands at 225 in the space.
    placeEarth(*m_earth, QPointF(content) + m_earthCentreInContent, m_earthSize);
    m_earth->setSphereClip(QRectF(m_scroll->viewport()->mapTo(m_space, QPoint(0, 0)),
                                  QSizeF(m_scroll->viewport()->size())));
}

void MainScreen::_layout() {
    const QRectF all(QPointF(0, 0), QSizeF(size()));
    m_space->setGeometry(rect());
    const QRectF inner = all.marginsRemoved(L::margins);
    m_header->setGeometry(roundi(inner.left()), roundi(inner.top()) - AppHeader::glowRoom,
                          roundi(inner.width()), AppHeader::logoSize + 2 * AppHeader::glowRoom);

    const double contentTop = inner.top() + AppHeader::logoSize + L::headerGap;
    const double contentHeight = qMax(0.0, inner.bottom() - contentTop);
    // A window 1200 wide leaves 1148 inside the margins, capped to 1120, so the content starts at
    // 26 + 14 = 40. In the wide layout the gap leaves 1096, shared 11 to 10: about 574 for the
    // globe and 522 for the column.
    const double contentWidth = L::contentWidth(inner.width());
    const double contentLeft = inner.left() + (inner.width() - contentWidth) / 2;
    m_earthSize = L::earthSize(inner.size());
    // Set before the scroll area is resized: that can change the scroll value, and its handler
    // reads m_wide to decide whether to move the globe.
    m_wide = L::isWide(contentWidth);

    if (m_wide) {
        const double parts = contentWidth - L::wideGap;
        const double globeWidth = parts * L::globeParts / (L::globeParts + L::columnParts);
        const double columnWidth = parts * L::columnParts / (L::globeParts + L::columnParts);
        m_earth->setSphereClip(QRectF());
        placeEarth(*m_earth, QPointF(contentLeft + globeWidth / 2, contentTop + contentHeight / 2),
                   m_earthSize);
        const double columnLeft = contentLeft + globeWidth + L::wideGap;
        m_scroll->setGeometry(
            around(columnLeft, contentTop, columnWidth, contentHeight, columnRoom));
        const double column = _columnHeight(columnWidth);
        const double viewport = contentHeight + 2 * columnRoom;
        // The content fills at least the viewport, so a short column is centred in it; a taller
        // one gets exactly columnRoom above and below and scrolls.
        const double height = qMax(viewport, column + 2 * columnRoom);
        m_scrollContent->resize(roundi(columnWidth) + 2 * columnRoom, roundi(height));
        _placeColumn(columnRoom, (height - column) / 2, columnWidth);
    } else {
        m_scroll->setGeometry(0, roundi(contentTop), width(),
                              qMax(0, height() - roundi(contentTop)));
        const double columnWidth = qMin(contentWidth, L::narrowColumnMaxWidth);
        const double column = _columnHeight(columnWidth);
        const double total = m_earthSize + L::narrowGap + column;
        const double bottom = L::margins.bottom() + columnRoom;
        // With a scroll area 800 high, a total of 560 and 40 at the bottom, the content is 800
        // high and `top` is 100; a total of 900 makes it 940 high and `top` 0.
        const double height = qMax<double>(m_scroll->height(), total + bottom);
        m_scrollContent->resize(width(), roundi(height));
        // Centred vertically while it fits; from the top once it scrolls.
        const double top = qMax(0.0, (m_scroll->height() - bottom - total) / 2);
        // Needed by _placeNarrowEarth(), which also has to come after the content's resize, as
        // that can shift the scroll position it maps from.
        m_earthCentreInContent = QPointF(width() / 2.0, top + m_earthSize / 2);
        _placeNarrowEarth();
        _placeColumn((width() - columnWidth) / 2, top + m_earthSize + L::narrowGap, columnWidth);
    }
    // Each lower() puts a widget beneath its siblings, so the header, lowered last, ends up under
    // the globe, and both under the scroll area. The connect button goes under the column's other
    // controls.
    m_earth->lower();
    m_connect->lower();
    m_header->lower();
}

void MainScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layout();
}

void MainScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Before the first paint: nothing stale is ever shown.
    if (m_refreshWhenShown) {
        refresh();
    }
    // The window's minimising and its exposure on the screen are seen on the window itself.
    if (QWidget* top = window(); top != m_watchedWindow) {
        // Once the screen has moved to another window, the old one's events must no longer reach
        // it. The watched pointers are QPointers, so they read null after their object is gone.
        if (m_watchedWindow) {
            m_watchedWindow->removeEventFilter(this);
        }
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    if (QWindow* handle = window()->windowHandle(); handle && handle != m_watchedHandle) {
        if (m_watchedHandle) {
            m_watchedHandle->removeEventFilter(this);
        }
        m_watchedHandle = handle;
        handle->installEventFilter(this);
    }
    _followVisibility();
}

void MainScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _followVisibility();
}

bool MainScreen::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_watchedWindow && event->type() == QEvent::WindowStateChange) ||
        (watched == m_watchedHandle && event->type() == QEvent::Expose)) {
        // After the event has run its course: the state and the exposure are then current.
        QMetaObject::invokeMethod(this, &MainScreen::_followVisibility, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

bool MainScreen::isSeen() const {
    const QWidget* top = window();
    const QWindow* handle = top->windowHandle();
    return isVisible() && !top->isMinimized() && handle && handle->isExposed();
}

void MainScreen::_followVisibility() {
    // Nothing animates while nobody can see it (hidden to the tray, minimised, covered): no timer
    // runs and nothing is painted; shown again, the animations go on from where they stopped.
    if (isSeen()) {
        // start() and stop() do nothing when the clock is already in that state, so several queued
        // calls in a row do no harm.
        m_animations->start();
    } else {
        m_animations->stop();
    }
}

} // namespace brannox::ui
