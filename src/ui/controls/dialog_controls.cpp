/*
 * Measures and paints the controls that dialogs are built from: buttons, tappable tiles and rows,
 * and read-only lines and text. Where text wraps in a painted row, the same layout is worked out
 * twice, in heightForWidth to claim a height and in paintEvent to draw, so widths, fonts and gaps
 * must agree in both or the text no longer fits its panel. Setters keep the accessible text in
 * step with the shown text. Glows are not painted here: a control that has one describes it in
 * glows(), around the same panel rectangle it paints.
 */
#include "ui/controls/dialog_controls.h"

#include "ui/theme/neon_paint.h"
#include "ui/theme/neon_palette.h"
#include "ui/theme/ui_fonts.h"
#include "ui/theme/wrapped_text.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace brannox::ui {

namespace {

// Taken off each side to get from widget to panel and added back to get from panel to widget: a
// row 420 wide has a panel 410 wide.
constexpr int m = dialogRowMargin;
constexpr double panelRadius = 18;

// The fixed vertical policy stops a layout from stretching or squeezing a row beyond the height it
// reports, and the height-for-width flag makes that height follow the width the row is given.
QSizePolicy heightForWidthPolicy() {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    return policy;
}

// Rounds up because text heights are fractional while widget sizes are whole: 66.2 becomes 67,
// where a plain cast would give 66 and could clip the last line.
int ceilInt(double value) {
    return static_cast<int>(std::ceil(value));
}

QFont tileTitleFont() {
    return textFont(16, QFont::ExtraBold);
}
QFont tileSubtitleFont() {
    return textFont(13, QFont::Medium);
}

// A title above a subtitle, both wrapped to `width`.
struct TwoLines {
    WrappedText title;
    WrappedText subtitle;
    // The gap of 3 between title and subtitle is repeated in paintTwoLines; change both together,
    // or the block is no longer centred.
    double height() const { return title.height() + 3 + subtitle.height(); }
};

// Both the height calculation and the painting of a tile or server row come through here, so fonts
// and line limits cannot differ between them; the caller must still pass the same width in both
// cases.
TwoLines twoLines(const QString& title, const QString& subtitle, double width) {
    return {WrappedText(title, tileTitleFont(), width, 2),
            WrappedText(subtitle, tileSubtitleFont(), width, 2)};
}

// Centres the pair as one block. With a title 20 high and a subtitle 16 high the block is 39;
// around a centre of 44 it starts at 24.5, the subtitle at 47.5, and it ends at 63.5.
void paintTwoLines(QPainter& painter, const TwoLines& lines, double left, double centreY) {
    const double top = centreY - lines.height() / 2;
    lines.title.paint(painter, QPointF(left, top), QColor::fromRgb(palette::white));
    lines.subtitle.paint(painter, QPointF(left, top + lines.title.height() + 3),
                         withAlpha(palette::white, 0.7));
}

// Turns each line of plain text into its own HTML paragraph, since a line height can be set there.
// An empty line gets a non-breaking space so that it keeps its height: "a", a blank line and "b"
// give three paragraphs. Empty text still gives one blank paragraph.
QString paragraphsHtml(const QString& text, const QString& colour) {
    QStringList paragraphs;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // The line is escaped because the labels show rich text, where a "<" in a value would
        // otherwise start a tag. Both arguments go into a single arg() call, so a "%1" inside the
        // text is not taken for a placeholder.
        paragraphs.append(
            QStringLiteral("<p style=\"margin:0; line-height:135%; color:%1;\">%2</p>")
                .arg(colour, line.isEmpty() ? QStringLiteral("&nbsp;") : line.toHtmlEscaped()));
    }
    return paragraphs.join(QString());
}

} // namespace

// --- NeonTextButton ---

NeonTextButton::NeonTextButton(const QString& label, bool primary, QWidget* parent)
    : TapControl(parent), m_primary(primary) {
    setLabel(label);
}

// The width in sizeHint depends on the text, so a new label needs a new layout as well as a
// repaint.
void NeonTextButton::setLabel(const QString& label) {
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

// The font must be the one paintEvent uses, or the label may outgrow its button. The extra 28
// leaves 14 on each side of the text.
QSize NeonTextButton::sizeHint() const {
    const QFontMetricsF metrics(textFont(15, QFont::Black, 0.6));
    return {ceilInt(metrics.horizontalAdvance(text())) + 28, 42};
}

void NeonTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box = rect();
    // At rest the button has no ground at all; a press shows twice the alpha of a hover and wins
    // when both hold.
    if (isHovered() || isDown()) {
        paintPanel(painter, box.adjusted(1, 1, -1, -1), 12,
                   withAlpha(m_primary ? palette::cyan : palette::white, isDown() ? 0.16 : 0.08),
                   Qt::transparent);
    }
    painter.setFont(textFont(15, QFont::Black, 0.6));
    painter.setPen(m_primary ? QColor::fromRgb(palette::cyan) : withAlpha(palette::white, 0.7));
    painter.drawText(box, Qt::AlignCenter, text());
    if (showsFocusRing()) {
        paintFocusRing(painter, box, 12);
    }
}

// --- FullWidthNeonButton ---

FullWidthNeonButton::FullWidthNeonButton(Icon icon, const QString& label, QWidget* parent)
    : TapControl(parent), m_icon(icon) {
    setText(label);
    setAccessibleName(label);
    // The bottom margin is 12 - 5 = 7, which with the top margin of 5 of a following control makes
    // a gap of 12. sizeHint adds the same margins, 62 + 5 + 7 = 74, so the bar keeps its height of
    // 62.
    setGlowMargins(QMargins(m, m, m, 12 - m));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize FullWidthNeonButton::sizeHint() const {
    return {320, barHeight + m + (12 - m)};
}

QList<GlowSpec> FullWidthNeonButton::glows() const {
    return {{panelRect(), 20, 16, palette::magenta, isHovered() ? 0.6 : 0.45}};
}

void FullWidthNeonButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bar = panelRect();
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0.0, QColor::fromRgb(palette::hotPink));
    gradient.setColorAt(0.5, QColor::fromRgb(palette::titleMagenta));
    gradient.setColorAt(1.0, QColor::fromRgb(palette::cyan));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(bar, 20, 20);
    // A second coat over the gradient, darker for a press and lighter for a hover. The press is
    // tested first, because a button held down is usually hovered too.
    if (isDown() || isHovered()) {
        painter.setBrush(isDown() ? withAlpha(palette::black, 0.12)
                                  : withAlpha(palette::white, 0.10));
        painter.drawRoundedRect(bar, 20, 20);
    }
    const QFont font = textFont(16, QFont::Black, 0.8);
    const QFontMetricsF metrics(font);
    const double glyphSize = 22;
    // Icon, gap and label are centred as one unit: a label 100 wide makes 22 + 10 + 100 = 132, so
    // the icon starts 66 left of the centre. The label is neither wrapped nor shortened, so a long
    // one can run past the bar.
    const double total = glyphSize + 10 + metrics.horizontalAdvance(text());
    const double left = bar.center().x() - total / 2;
    paintIcon(painter, QRectF(left, bar.center().y() - glyphSize / 2, glyphSize, glyphSize), m_icon,
              glyphSize, QColor::fromRgb(palette::black));
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(palette::black));
    // drawText with a point takes the baseline, not the top. With an ascent of 15 and a descent of
    // 4 the baseline lies 5.5 below the centre, which leaves 9.5 of the line on either side.
    painter.drawText(QPointF(left + glyphSize + 10,
                             bar.center().y() + (metrics.ascent() - metrics.descent()) / 2),
                     text());
    if (showsFocusRing()) {
        // The ring lies 3 outside the bar, within the margin of 5, and its radius grows by the
        // same 3 so that its corners run parallel to the bar's.
        paintFocusRing(painter, bar.adjusted(-3, -3, 3, 3), 23);
    }
}

// --- SettingsTile ---

namespace {
constexpr double tileIconBox = 40;
constexpr double tilePadding = 16;
constexpr double arrowBox = 24;

// What remains beside the icon, the arrow, the padding and the gaps, which take 116 together: a
// panel 410 wide leaves 294. Below a panel width of 156 the result stays at 40, so that wrapping
// never gets a negative or tiny width.
double tileTextWidth(double panelWidth) {
    return qMax(40.0, panelWidth - 2 * tilePadding - tileIconBox - 12 - arrowBox - 8);
}
} // namespace

SettingsTile::SettingsTile(Icon icon, const QString& title, const QString& subtitle,
                           QWidget* parent)
    : TapControl(parent), m_icon(icon), m_title(title), m_subtitle(subtitle) {
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setGlowMargins(QMargins(m, m, m, m));
    setSizePolicy(heightForWidthPolicy());
}

void SettingsTile::setSubtitle(const QString& subtitle) {
    if (subtitle == m_subtitle) {
        return;
    }
    m_subtitle = subtitle;
    setAccessibleDescription(subtitle);
    // A longer or shorter subtitle can wrap to another number of lines, which changes
    // heightForWidth.
    updateGeometry();
    update();
}

// Text 39 high plus 28 of padding is 67, raised to the minimum of 68, and the margins make 78. A
// text block of 75 gives 103 and so 113. The width passed on must equal that of the panel in
// paintEvent.
int SettingsTile::heightForWidth(int width) const {
    const TwoLines lines = twoLines(m_title, m_subtitle, tileTextWidth(width - 2 * m));
    return qMax(minPanelHeight, ceilInt(lines.height() + 28)) + 2 * m;
}

QSize SettingsTile::sizeHint() const {
    return {420, heightForWidth(420)};
}

QList<GlowSpec> SettingsTile::glows() const {
    return {{panelRect(), panelRadius, 12, palette::cyan, isHovered() ? 0.2 : 0.07}};
}

void SettingsTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF panel = panelRect();
    paintPanel(painter, panel, panelRadius, withAlpha(palette::white, isDown() ? 0.11 : 0.06),
               withAlpha(palette::white, isHovered() ? 0.2 : 0.1));
    const QRectF iconBox(panel.left() + tilePadding, panel.center().y() - tileIconBox / 2,
                         tileIconBox, tileIconBox);
    paintIcon(painter, iconBox, m_icon, 24, QColor::fromRgb(palette::cyan));
    const double textLeft = iconBox.right() + 12;
    paintTwoLines(painter, twoLines(m_title, m_subtitle, tileTextWidth(panel.width())), textLeft,
                  panel.center().y());
    paintIcon(painter,
              QRectF(panel.right() - tilePadding - arrowBox, panel.center().y() - arrowBox / 2,
                     arrowBox, arrowBox),
              Icon::chevronRight, 24, withAlpha(palette::white, 0.6));
    if (showsFocusRing()) {
        paintFocusRing(painter, panel.adjusted(-3, -3, 3, 3), panelRadius + 3);
    }
}

// --- ServerChoiceRow ---

ServerChoiceRow::ServerChoiceRow(const ServerOption& option, bool selected, QWidget* parent)
    : TapControl(parent), m_option(option), m_selected(selected) {
    setText(option.title);
    setAccessibleName(option.title);
    setAccessibleDescription(option.subtitle);
    // A tap does not switch the mark: m_selected is set once by the constructor and has no setter,
    // so showing another choice takes a newly built row.
    setCheckable(false);
    setGlowMargins(QMargins(m, m, m, m));
    setSizePolicy(heightForWidthPolicy());
}

// Measures like a settings tile, but with no arrow at the right the text gains its 24: at a width
// of 420 it wraps at 294 + 24 = 318. paintEvent must add the same amount.
int ServerChoiceRow::heightForWidth(int width) const {
    const TwoLines lines =
        twoLines(m_option.title, m_option.subtitle, tileTextWidth(width - 2 * m) + arrowBox);
    return qMax(minPanelHeight, ceilInt(lines.height() + 28)) + 2 * m;
}

QSize ServerChoiceRow::sizeHint() const {
    return {420, heightForWidth(420)};
}

QList<GlowSpec> ServerChoiceRow::glows() const {
    // The selected row keeps one glow whatever the pointer does, and paintEvent likewise ignores
    // hover and press for it.
    if (m_selected) {
        return {{panelRect(), panelRadius, 14, palette::cyan, 0.35}};
    }
    return {{panelRect(), panelRadius, 12, palette::magenta, isHovered() ? 0.16 : 0.07}};
}

void ServerChoiceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF panel = panelRect();
    if (m_selected) {
        paintPanel(painter, panel, panelRadius, withAlpha(palette::deepTeal, 0.86),
                   QColor::fromRgb(palette::cyan), 1.5);
    } else {
        paintPanel(painter, panel, panelRadius, withAlpha(palette::white, isDown() ? 0.11 : 0.05),
                   withAlpha(palette::white, isHovered() ? 0.2 : 0.09));
    }
    const QRectF mark(panel.left() + tilePadding, panel.center().y() - tileIconBox / 2, tileIconBox,
                      tileIconBox);
    paintIcon(painter, mark, m_selected ? Icon::radioChecked : Icon::radioUnchecked, 24,
              m_selected ? QColor::fromRgb(palette::cyan) : withAlpha(palette::white, 0.6));
    paintTwoLines(
        painter,
        twoLines(m_option.title, m_option.subtitle, tileTextWidth(panel.width()) + arrowBox),
        mark.right() + 12, panel.center().y());
    if (showsFocusRing()) {
        paintFocusRing(painter, panel.adjusted(-3, -3, 3, 3), panelRadius + 3);
    }
}

// --- DialogLine ---

namespace {
constexpr double lineLabelWidth = 120;
constexpr int lineGap = 8;
QFont lineLabelFont() {
    return textFont(13, QFont::Bold);
}
QFont lineValueFont() {
    return textFont(14, QFont::ExtraBold);
}
} // namespace

DialogLine::DialogLine(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent), m_label(label), m_value(value) {
    setAccessibleName(label);
    setAccessibleDescription(value);
    setSizePolicy(heightForWidthPolicy());
}

void DialogLine::setValue(const QString& value) {
    m_value = value;
    setAccessibleDescription(value);
    updateGeometry();
    update();
}

int DialogLine::heightForWidth(int width) const {
    // The value gets what the margins, the label column and a gap of 8 leave, 282 at a width of
    // 420 and at least 40. paintEvent repeats this sum, so change both.
    const double valueWidth = qMax(40.0, width - 2.0 * m - lineLabelWidth - 8);
    const WrappedText label(m_label, lineLabelFont(), lineLabelWidth, 3);
    // The limit of 1000 lines in effect lets the value wrap freely, while the label stops at 3
    // lines; the taller of the two sets the height.
    const WrappedText value(m_value, lineValueFont(), valueWidth, 1000);
    return ceilInt(qMax(label.height(), value.height())) + lineGap;
}

QSize DialogLine::sizeHint() const {
    return {420, heightForWidth(420)};
}

void DialogLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double valueWidth = qMax(40.0, width() - 2.0 * m - lineLabelWidth - 8);
    WrappedText(m_label, lineLabelFont(), lineLabelWidth, 3)
        .paint(painter, QPointF(m, 1), withAlpha(palette::white, 0.7));
    WrappedText(m_value, lineValueFont(), valueWidth, 1000)
        .paint(painter, QPointF(m + lineLabelWidth + 8, 0), QColor::fromRgb(palette::lightCyan));
}

// --- DiagnosticRow ---

QRgb diagnosticStateColour(DiagnosticState state) {
    // There is no default case, so a compiler that checks enum switches can point out a state
    // added later; until it is handled, such a state gets the neutral colour below.
    switch (state) {
    case DiagnosticState::yes:
        return palette::cyan;
    case DiagnosticState::no:
        return palette::negative;
    case DiagnosticState::none:
        break;
    }
    return palette::lightCyan;
}

namespace {
constexpr double rowPadding = 14;
constexpr double rowIconBox = 28;
constexpr double valueMaxWidth = 210;

struct RowLayout {
    WrappedText label;
    WrappedText value;
    double valueWidth = 0;
    double height = 0;
};

// Shares the room between label and value, for both measuring and painting. A panel 410 wide has
// 344 left after padding, icon and gap; the value takes 55 %, 189.2, and the label gets 344 -
// 189.2 - 12 = 142.8. Wide panels stop the value at 210 and give the rest to the label; narrow
// ones keep at least 60 and 40.
RowLayout rowLayout(const QString& labelText, const QString& valueText, double panelWidth) {
    RowLayout layout;
    const double inner = panelWidth - 2 * rowPadding - rowIconBox - 10;
    layout.valueWidth = qMin(valueMaxWidth, qMax(60.0, inner * 0.55));
    const double labelWidth = qMax(40.0, inner - layout.valueWidth - 12);
    layout.label = WrappedText(labelText, textFont(13, QFont::DemiBold), labelWidth, 2);
    layout.value = WrappedText(valueText, textFont(14, QFont::Black), layout.valueWidth, 3, 1.0,
                               Qt::AlignRight);
    // The 24 is 12 of padding above and below the taller text.
    layout.height = qMax<double>(DiagnosticRow::minPanelHeight,
                                 qMax(layout.label.height(), layout.value.height()) + 24);
    return layout;
}
} // namespace

DiagnosticRow::DiagnosticRow(Icon icon, const QString& label, const QString& value,
                             DiagnosticState state, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_label(label), m_value(value), m_state(state) {
    setAccessibleName(label);
    setAccessibleDescription(value);
    setSizePolicy(heightForWidthPolicy());
}

int DiagnosticRow::heightForWidth(int width) const {
    return ceilInt(rowLayout(m_label, m_value, width - 2 * m).height) + 2 * m;
}

QSize DiagnosticRow::sizeHint() const {
    return {420, heightForWidth(420)};
}

QList<GlowSpec> DiagnosticRow::glows() const {
    // Must be the same rectangle as the panel in paintEvent, or the glow shifts away from it.
    return {{QRectF(rect()).adjusted(m, m, -m, -m), 16, 12, diagnosticStateColour(m_state), 0.10}};
}

void DiagnosticRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF panel = QRectF(rect()).adjusted(m, m, -m, -m);
    const QRgb colour = diagnosticStateColour(m_state);
    paintPanel(painter, panel, 16, withAlpha(palette::white, 0.05),
               withAlpha(palette::white, 0.09));
    const RowLayout layout = rowLayout(m_label, m_value, panel.width());
    const QRectF iconBox(panel.left() + rowPadding, panel.center().y() - rowIconBox / 2, rowIconBox,
                         rowIconBox);
    paintIcon(painter, iconBox, m_icon, 22, QColor::fromRgb(colour));
    layout.label.paint(
        painter, QPointF(iconBox.right() + 10, panel.center().y() - layout.label.height() / 2),
        withAlpha(palette::white, 0.7));
    // The text is right-aligned within valueWidth, so its box starts that far left of the padding
    // and short values still end at the right edge.
    layout.value.paint(painter,
                       QPointF(panel.right() - rowPadding - layout.valueWidth,
                               panel.center().y() - layout.value.height() / 2),
                       QColor::fromRgb(colour));
}

// --- DiagnosticTextBlock ---

DiagnosticTextBlock::DiagnosticTextBlock(const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent), m_title(title), m_text(text) {
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    // The layout counts from the widget's edge while the panel starts 5 further in, so the text
    // sits 16 inside the panel at the sides, 12 at the top and 14 at the bottom.
    layout->setContentsMargins(m + 16, m + 12, m + 16, m + 14);
    layout->setSpacing(6);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setFont(textFont(12, QFont::Black, 0.5));
    titleLabel->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179);"));
    titleLabel->setWordWrap(true);
    layout->addWidget(titleLabel);

    m_textLabel = new QLabel(this);
    m_textLabel->setTextFormat(Qt::RichText);
    m_textLabel->setFont(textFont(14, QFont::DemiBold));
    m_textLabel->setWordWrap(true);
    m_textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_textLabel->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_textLabel->setAccessibleName(title);
    m_textLabel->setStyleSheet(QStringLiteral("selection-background-color: rgba(255, 43, 247, 110);"
                                              "selection-color: white;"));
    layout->addWidget(m_textLabel);
    // Has to come after m_textLabel is created, since setText uses it at once.
    setText(text);
}

void DiagnosticTextBlock::setText(const QString& text) {
    m_text = text;
    m_textLabel->setText(paragraphsHtml(text, QStringLiteral("#94F5FF")));
    // The label itself holds HTML, so assistive tools are given the plain text.
    m_textLabel->setAccessibleDescription(text);
}

// Only the panel is drawn here; the two labels are child widgets, which Qt paints afterwards and
// so on top of it.
void DiagnosticTextBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(m, m, -m, -m);
    paintPanel(painter, panel, 16, withAlpha(palette::white, 0.05),
               withAlpha(palette::white, 0.09));
}

// The label belongs to `parent`; without one, the caller must delete it or place it in a widget
// that takes it over.
QLabel* dialogParagraph(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(paragraphsHtml(text, QStringLiteral("rgba(255, 255, 255, 204)")));
    label->setFont(textFont(15, QFont::Medium));
    label->setWordWrap(true);
    label->setContentsMargins(m, 2, m, 10);
    label->setAccessibleName(text);
    return label;
}

} // namespace brannox::ui
