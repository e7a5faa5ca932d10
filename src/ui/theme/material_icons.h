#pragma once

#include <QChar>
#include <QString>

namespace brannox::ui {

// Code points of the bundled Material Icons font, one per subject the screens name.
enum class Icon : char16_t {
    bolt = 0xEA0B,           // connect
    power = 0xE8AC,          // disconnect (power_settings_new)
    close = 0xE5CD,          // cancel
    sparkle = 0xE65F,        // server (auto_awesome)
    supportAgent = 0xF0E2,   // support
    settings = 0xE8B8,       // settings
    refresh = 0xE5D5,        // refresh the servers
    publicGlobe = 0xE80B,    // choose a server (public)
    key = 0xE0DA,            // reserve connection (vpn_key)
    info = 0xE88E,           // application version
    systemUpdate = 0xE62A,   // check for an update
    language = 0xE894,       // the web site
    heartMonitor = 0xEAA2,   // diagnostics (monitor_heart)
    cloudDone = 0xE2BF,      // API
    serverRack = 0xE875,     // server catalog (dns)
    powerSymbol = 0xE63C,    // VPN (power)
    document = 0xE873,       // configuration (description)
    adminShield = 0xEF3D,    // rights (admin_panel_settings)
    apps = 0xE5C3,           // application version (apps)
    memory = 0xE322,         // connection engine version
    errorOutline = 0xE001,   // last error
    copy = 0xE14D,           // content_copy
    chevronRight = 0xE5CC,   // forward arrow of a settings tile
    radioChecked = 0xE837,   // selected server
    radioUnchecked = 0xE836, // other servers
    autorenew = 0xE863,      // reconnect automatically
};

inline QString iconText(Icon icon) {
    return QString(QChar(static_cast<char16_t>(icon)));
}

} // namespace brannox::ui
