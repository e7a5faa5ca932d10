#include "ui/app/qt_desktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace brannox::ui {

bool QtDesktop::copyText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return false;
    }
    clipboard->setText(text, QClipboard::Clipboard);
    return true;
}

bool QtDesktop::openExternal(const QUrl& url) {
    // Web links only: another scheme could make the system start a program.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace brannox::ui
