#pragma once

#include "ui/controls/connect_button.h"

#include <QRgb>
#include <QString>

namespace brannox {
class TamselHomeState;
}

namespace brannox::ui {

// What the main screen shows, read from the controller at each state change.
struct MainContent {
    QString statusTitle;
    QString statusSubtitle;
    QRgb statusColour = 0;
    QString serverTitle;
    ConnectButtonLook button;

    static MainContent of(const TamselHomeState& home);
    bool operator==(const MainContent&) const = default;
};

// The connect button's label, icon and lock for the controller's state.
ConnectButtonLook connectButtonLook(const TamselHomeState& home);

} // namespace brannox::ui
