#pragma once

#include <QString>
#include <QUrl>

namespace brannox {

// What the client asks of the desktop it runs on: the clipboard, the system's handler for links
// and a selection-click haptic. The window provides the real one; tests and the headless client
// provide their own.
class DesktopPort {
public:
    virtual ~DesktopPort() = default;
    // Puts plain text on the clipboard; false when it could not be written.
    virtual bool copyText(const QString& text) = 0;
    // Opens a link with the system's default handler; false when that failed.
    virtual bool openExternal(const QUrl& url) = 0;
    // A short selection-click feedback where the device has one.
    virtual void selectionHaptic() {}
};

// A desktop without a clipboard or link handler (the headless client): every request fails.
class NoDesktop : public DesktopPort {
public:
    bool copyText(const QString&) override { return false; }
    bool openExternal(const QUrl&) override { return false; }
};

} // namespace brannox
