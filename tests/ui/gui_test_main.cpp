// The main of the window's tests: a QApplication on the offscreen platform (unless another is
// asked for), the bundled fonts loaded from the copy beside the test, so every picture is drawn
// as the program draws it.
#include "ui/theme/ui_assets.h"
#include "ui/theme/ui_fonts.h"

#include <QApplication>
#include <QThreadPool>

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    brannox::ui::setUiAssetRoot(QStringLiteral(BRANNOX_TEST_UI_ASSET_DIR));
    if (!brannox::ui::loadBundledFonts().complete()) {
        qWarning("the bundled fonts are missing under %s", BRANNOX_TEST_UI_ASSET_DIR);
        return 1;
    }
    QApplication::setFont(brannox::ui::textFont(14, QFont::Normal));
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Texture decoding may still run on the global pool: it ends before the process does, so the
    // leak check at exit never stops the world while a worker thread is finishing.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
