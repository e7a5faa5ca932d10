#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace brannox::ui {

// The command line of brannox-vpn. Builds with the test world also take the world and the demo's
// options.
struct ProgramOptions {
    bool showVersion = false;
    bool showHelp = false;
    std::optional<QString> world; // the test world to run against
    bool autoConnect = false;     // press the connect button once the start-up check is done
    std::optional<QString> screenshotDir; // a picture of the window at each state and dialog
    bool tour = false;                    // open every dialog once, then exit
    // Where the window goes once the start-up check is done: "shown" (as it opens), "hidden" (to
    // the tray, as closing it while connected does) or "minimized" — for measuring its cost.
    std::optional<QString> windowState;

    bool runsDemo() const {
        return autoConnect || screenshotDir.has_value() || tour || windowState.has_value();
    }
};

// The options, or the reason the command line is wrong. `arguments` excludes the program name.
std::variant<ProgramOptions, QString> parseProgramOptions(const QStringList& arguments);

QString programUsage();

} // namespace brannox::ui
