#include "ui/main_screen/main_content.h"

#include "app/tamsel_home_state.h"
#include "ui/theme/neon_palette.h"

namespace brannox::ui {

ConnectButtonLook connectButtonLook(const TamselHomeState& home) {
    const HomeFields& f = home.fields();
    ConnectButtonLook look;
    if (f.connected) {
        look.label = QStringLiteral("ОТКЛЮЧИТЬ");
        look.icon = Icon::power;
    } else if (f.connecting) {
        look.label = QStringLiteral("ОТМЕНИТЬ");
        look.icon = Icon::close;
    } else {
        look.icon = Icon::bolt;
        look.label = f.initialized                      ? QStringLiteral("ПОДКЛЮЧИТЬ")
                     : !f.initializationError.isEmpty() ? QStringLiteral("ПОВТОРИТЬ ПРОВЕРКУ")
                                                        : QStringLiteral("ПРОВЕРКА…");
    }
    // A cancel is always possible; a disconnect or another busy operation is not interrupted.
    look.locked = f.initializing || (f.busy && !f.connecting);
    return look;
}

MainContent MainContent::of(const TamselHomeState& home) {
    MainContent content;
    content.statusTitle = home._statusTitle();
    content.statusSubtitle = home._statusSubtitle();
    content.statusColour = home.fields().connecting ? palette::paleCyan : palette::cyan;
    content.serverTitle = home._selectedServerOption().title;
    content.button = connectButtonLook(home);
    return content;
}

} // namespace brannox::ui
