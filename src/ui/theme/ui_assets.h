#pragma once

#include <QPixmap>
#include <QString>

namespace brannox::ui {

// The window's own files (fonts, pictures) live in "assets/" inside the application's asset folder
// ("data/assets" beside the executable). The folder can be set once at start (tests do).
QString uiAssetRoot();
void setUiAssetRoot(const QString& assetDir);
// The full path of an asset by its name, e.g. "assets/brannox_logo_square.jpg".
QString uiAssetPath(const QString& name);

inline constexpr char logoAssetName[] = "assets/brannox_logo_square.jpg";

// The square logo, decoded once per process; a null pixmap when the file is missing.
const QPixmap& logoPixmap();

} // namespace brannox::ui
