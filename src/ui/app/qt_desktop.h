#pragma once

#include "platform/desktop_port.h"

namespace brannox::ui {

// The desktop of the window: the system clipboard and the system's handler for links. A desktop
// has no selection-click haptic, so that stays a no-op. On Windows the elevated client hands
// links to the signed-in user's own (unelevated) shell, so the browser never runs elevated.
class QtDesktop : public DesktopPort {
public:
    bool copyText(const QString& text) override;
    bool openExternal(const QUrl& url) override;
};

} // namespace brannox::ui
