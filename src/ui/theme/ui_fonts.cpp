/*
 * Registers the bundled font files with Qt once and builds QFont objects that refer to them by
 * family name. loadBundledFonts needs the asset root in place and should run before text is drawn,
 * or Qt substitutes another family.
 */
#include "ui/theme/ui_fonts.h"

#include "ui/theme/ui_assets.h"

#include <QFontDatabase>

namespace brannox::ui {

namespace {

const QString textFamily = QStringLiteral("Inter");
const QString iconFamily = QStringLiteral("Material Icons");

bool addFont(const QString& fileName) {
    return QFontDatabase::addApplicationFont(
               uiAssetPath(QStringLiteral("assets/fonts/") + fileName)) >= 0;
}

} // namespace

FontLoadResult loadBundledFonts() {
    static const FontLoadResult loaded = [] {
        FontLoadResult result;
        result.textFont = true;
        for (const char* weight : {"Regular", "SemiBold", "Bold", "ExtraBold", "Black"}) {
            // addFont stands left of the && so that the remaining weights are still loaded after
            // one fails.
            result.textFont = addFont(QStringLiteral("Inter-%1.otf").arg(QLatin1String(weight))) &&
                              result.textFont;
        }
        result.iconFont = addFont(QStringLiteral("MaterialIcons-Regular.ttf"));
        return result;
    }();
    return loaded;
}

QFont textFont(double pixelSize, QFont::Weight weight, double letterSpacing) {
    QFont font(textFamily);
    // Qt rejects pixel sizes of zero or less, so 0.3, which rounds to 0, becomes 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    if (letterSpacing != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return font;
}

QFont iconFont(double pixelSize) {
    QFont font(iconFamily);
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace brannox::ui
