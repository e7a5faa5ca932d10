/*
 * Resolves asset paths from a root that can be overridden, falling back to the application's asset
 * folder.
 */
#include "ui/theme/ui_assets.h"

#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QDir>

namespace brannox::ui {

namespace {
QString& assetRootSetting() {
    static QString root;
    return root;
}
} // namespace

QString uiAssetRoot() {
    if (assetRootSetting().isEmpty()) {
        return applicationAssetDir(QCoreApplication::applicationDirPath());
    }
    return assetRootSetting();
}

void setUiAssetRoot(const QString& assetDir) {
    // Set this before the first logoPixmap or loadBundledFonts call, since both keep their first
    // result.
    assetRootSetting() = assetDir;
}

QString uiAssetPath(const QString& name) {
    return QDir(uiAssetRoot()).filePath(name);
}

const QPixmap& logoPixmap() {
    static const QPixmap logo(uiAssetPath(QString::fromLatin1(logoAssetName)));
    return logo;
}

} // namespace brannox::ui
