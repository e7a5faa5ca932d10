// The drawing helpers the controls share: text cut to a number of lines, and the glow blur.

#include "ui/theme/glow_cache.h"
#include "ui/theme/material_icons.h"
#include "ui/theme/text_line.h"
#include "ui/theme/ui_fonts.h"
#include "ui/theme/wrapped_text.h"

#include <QImage>
#include <QPainter>

#include <functional>

#include <gtest/gtest.h>

namespace brannox::testing {
namespace {

// Three inputs cover the ways a text can meet its limits: too long for the width, short enough for
// one line, and narrow but with more line breaks than lines allowed.
TEST(WrappedTextTest, KeepsAtMostItsLinesAndMarksTheCut) {
    const QFont font = ui::textFont(15, QFont::Normal);
    const QString longText = QStringLiteral(
        "Не удалось подключиться: VPN-сервер запустился, но не передаёт трафик, и ещё много "
        "слов, которые никак не помещаются в две строки узкой панели");
    const ui::WrappedText cut(longText, font, 160, 2);
    ASSERT_EQ(cut.lines().size(), 2);
    EXPECT_TRUE(cut.isCut());
    // U+2026 is the single ellipsis character, so three separate dots would not pass.
    EXPECT_TRUE(cut.lines().last().endsWith(QChar(0x2026))) << cut.lines().last().toStdString();
    // The half pixel over the width of 160 leaves room for fractional text widths.
    EXPECT_LE(cut.widestLine(), 160.5);

    const ui::WrappedText fits(QStringLiteral("VPN подключён"), font, 400, 2);
    EXPECT_EQ(fits.lines(), QStringList{QStringLiteral("VPN подключён")});
    EXPECT_FALSE(fits.isCut());

    // Line breaks of the text are kept, up to the limit.
    const ui::WrappedText lines(QStringLiteral("a\nb\nc\nd"), font, 400, 3);
    // The text has four lines and the limit is 3, so "d" is dropped and the result counts as cut,
    // although each line is far narrower than 400.
    EXPECT_EQ(lines.lines().size(), 3);
    EXPECT_TRUE(lines.isCut());
    // Three lines must be more than 2.5 times as tall as one, which shows that the height grows
    // with the lines kept, without fixing the exact spacing.
    EXPECT_GT(lines.height(), ui::WrappedText(QStringLiteral("a"), font, 400, 3).height() * 2.5);
}

TEST(WrappedTextTest, AKeptWrappingIsTheOneItsArgumentsMake) {
    // Kept wrappings are found again by all their arguments: a width, a line count, a font that
    // differs only in its hinting or spacing each make their own.
    const QString text =
        QStringLiteral("Подключение проверено: сервер отвечает быстро и стабильно");
    QFont hinted = ui::textFont(15, QFont::Normal);
    hinted.setHintingPreference(QFont::PreferFullHinting);
    struct Case {
        QFont font;
        double width;
        int maxLines;
    };
    // The first case is the base, and each later one changes a single argument. A lookup that
    // ignored that argument would hand back the base's wrapping, already kept by then.
    const Case cases[] = {{ui::textFont(15, QFont::Normal), 160, 3},
                          {ui::textFont(15, QFont::Normal), 400, 3},
                          {ui::textFont(15, QFont::Normal), 160, 1},
                          {ui::textFont(15, QFont::Normal, 2.0), 160, 3},
                          {hinted, 160, 3}};
    for (const Case& c : cases) {
        // Built directly, this is the reference that the kept wrapping must equal.
        const ui::WrappedText fresh(text, c.font, c.width, c.maxLines);
        const ui::WrappedText kept = ui::WrappedText::kept(text, c.font, c.width, c.maxLines);
        EXPECT_EQ(kept.lines(), fresh.lines()) << c.width << " " << c.maxLines;
        EXPECT_EQ(kept.widestLine(), fresh.widestLine()) << c.width << " " << c.maxLines;
    }
}

TEST(TextLineTest, DrawsTheKeptLinesPixelForPixelAsDrawTextDoes) {
    // The controls draw their texts from kept lines on every repaint: what they show must be
    // what drawing the text afresh shows, at every pixel ratio and between pixels.
    // Centred lines are the icons' (a line spaced as wide as the connect button's label is
    // centred a device pixel apart from drawText at a ratio of 2).
    struct Case {
        const char* name;
        QFont font;
        QString text;
        bool centred;
    };
    const Case cases[] = {
        {"spaced", ui::textFont(12, QFont::DemiBold, 0.4), QStringLiteral("СЕРВЕР · 12 мс"), true},
        {"bold", ui::textFont(19, QFont::Black, 2.6), QStringLiteral("ПОДКЛЮЧИТЬ"), false},
        {"icon", ui::iconFont(26), ui::iconText(ui::Icon::settings), true},
    };
    const auto picture = [](double scale, const QFont& font,
                            const std::function<void(QPainter&)>& draw) {
        // The size is in device pixels: 360 x 60 at a ratio of 1.5 gives 540 x 90. With the ratio
        // set on the image, the drawing calls use the same logical coordinates at every scale.
        QImage image(QSize(360, 60) * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        // A new image holds undefined pixels, so without the fill two equal drawings could still
        // compare as different.
        image.fill(QColor(12, 4, 30));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The font and pen come from the painter, since neither way of drawing is given them. The
        // pen is translucent, so text painted twice over itself would also show up as a
        // difference.
        painter.setFont(font);
        painter.setPen(QColor(240, 250, 255, 200));
        draw(painter);
        return image;
    };
    for (const Case& c : cases) {
        for (const double scale : {1.0, 1.5, 2.0}) {
            // At a ratio of 1 this falls between pixels both ways; at 2 it becomes (14.5, 61),
            // between pixels only horizontally.
            const QPointF baseline(7.25, 30.5);
            EXPECT_EQ(
                picture(scale, c.font, [&](QPainter& p) { p.drawText(baseline, c.text); }),
                picture(scale, c.font, [&](QPainter& p) { ui::drawTextLine(p, baseline, c.text); }))
                << c.name << " " << scale;
            if (!c.centred) {
                continue;
            }
            const QRectF box(11.5, 3.25, 300, 50);
            EXPECT_EQ(picture(scale, c.font,
                              [&](QPainter& p) { p.drawText(box, Qt::AlignCenter, c.text); }),
                      picture(scale, c.font,
                              [&](QPainter& p) { ui::drawCentredTextLine(p, box, c.text); }))
                << c.name << " centred " << scale;
        }
    }
}

TEST(GlowTest, BlurSpreadsAPointEvenlyAndKeepsItsWeight) {
    // A 7 x 7 opaque square centred on (30, 30) weighs 49 * 255 = 12495, so the 3% allowed below
    // is about 375. It lies 27 pixels from the nearest edge, which leaves the blur room to spread
    // without losing weight there.
    QImage alpha(61, 61, QImage::Format_Alpha8);
    alpha.fill(0);
    for (int y = 27; y <= 33; ++y) {
        for (int x = 27; x <= 33; ++x) {
            alpha.setPixelColor(x, y, QColor(0, 0, 0, 255));
        }
    }
    const auto weight = [&alpha] {
        long sum = 0;
        for (int y = 0; y < alpha.height(); ++y) {
            for (int x = 0; x < alpha.width(); ++x) {
                // Alpha8 stores one byte per pixel, so a scan line can be summed directly.
                sum += alpha.constScanLine(y)[x];
            }
        }
        return sum;
    };
    const long before = weight();
    ui::blurAlpha(alpha, 4.0);
    EXPECT_NEAR(static_cast<double>(weight()), static_cast<double>(before), before * 0.03);
    const auto at = [&alpha](int x, int y) {
        return static_cast<int>(alpha.constScanLine(y)[x]);
    };
    EXPECT_EQ(at(30 - 6, 30), at(30 + 6, 30));
    EXPECT_EQ(at(30, 30 - 6), at(30, 30 + 6));
    // The centre was 255 before, so a lower value shows that it gave weight away; (38, 30), five
    // pixels outside the square, must have received some.
    EXPECT_LT(at(30, 30), 255);
    EXPECT_GT(at(30 + 8, 30), 0);
    EXPECT_EQ(at(0, 0), 0);
}

TEST(GlowTest, KeptPerScaleAtTheScalesPixels) {
    const ui::Glow one = ui::roundedRectGlow(QSizeF(200, 60), 20, 34, 1, 0xFF00E5FF, 1.0);
    const ui::Glow two = ui::roundedRectGlow(QSizeF(200, 60), 20, 34, 1, 0xFF00E5FF, 2.0);
    // The two pixels of slack allow for sizes rounded to whole pixels at each scale.
    EXPECT_NEAR(two.image.width(), 2 * one.image.width(), 2);
    EXPECT_DOUBLE_EQ(two.image.devicePixelRatio(), 2.0);
    EXPECT_EQ(one.origin, two.origin) << "placed the same in logical pixels";
    const ui::Glow again = ui::roundedRectGlow(QSizeF(200, 60), 20, 34, 1, 0xFF00E5FF, 2.0);
    // Copies of a QImage share a cache key until one is changed, while an image drawn anew gets
    // its own key even if its pixels are equal.
    EXPECT_EQ(again.image.cacheKey(), two.image.cacheKey()) << "made once";
}

} // namespace
} // namespace brannox::testing
