/*
 * Condenses the controller's state into one comparable value for the screen: of() copies the texts
 * and picks the status colour, and connectButtonLook() works out the button from the state's
 * flags.
 */
#include "ui/main_screen/main_content.h"

#include "app/tamsel_home_state.h"
#include "ui/theme/neon_palette.h"
#include "ui/theme/window_texts.h"

namespace brannox::ui {

ConnectButtonLook connectButtonLook(const TamselHomeState& home) {
    const HomeFields& f = home.fields();
    ConnectButtonLook look;
    // The order decides: connected wins over connecting, and only when neither is set do the
    // start-up flags count.
    if (f.connected) {
        look.label = texts::disconnectButton();
        look.icon = Icon::power;
    } else if (f.connecting) {
        look.label = texts::cancelButton();
        look.icon = Icon::close;
    } else {
        look.icon = Icon::bolt;
        // Initialised offers connect; otherwise a non-empty error text means the check failed and
        // offers a retry, and an empty one shows it as still checking.
        look.label = f.initialized                      ? texts::connectButton()
                     : !f.initializationError.isEmpty() ? texts::retryCheckButton()
                                                        : texts::checkingButton();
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
