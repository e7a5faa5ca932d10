#include "ctl_session.h"

#include "app/home_exit.h"
#include "app/tamsel_home_state.h"
#include "common/timed_wait.h"

#ifdef BRANNOX_TEST_WORLD_OPTION
#include "app/test_world_services.h"
#endif

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <variant>

namespace brannox::ctl {

namespace {

constexpr int exitOk = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

std::atomic<bool> stopSignalled{false};

extern "C" void onStopSignal(int) {
    stopSignalled = true;
}

void printLine(std::FILE* stream, const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

int usage(const QString& message) {
    printLine(stderr, QStringLiteral("brannoxctl: %1 (see brannoxctl --help)").arg(message));
    return exitUsage;
}

// The arguments every session command takes, and the command's own.
struct SessionArguments {
    std::optional<QString> world;
    std::optional<QString> server;
    bool once = false;
};

// Reads the arguments a command allows; the error text when something else is given.
std::variant<SessionArguments, QString> parseArguments(const QStringList& args, bool allowConnect) {
    SessionArguments parsed;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
#ifdef BRANNOX_TEST_WORLD_OPTION
        if (arg == QLatin1String("--world")) {
            if (!hasValue || parsed.world) {
                return QStringLiteral("--world needs one DIR");
            }
            parsed.world = args[++i];
            continue;
        }
#endif
        if (allowConnect && arg == QLatin1String("--server")) {
            if (!hasValue || parsed.server) {
                return QStringLiteral("--server needs one CODE");
            }
            parsed.server = args[++i];
        } else if (allowConnect && arg == QLatin1String("--once") && !parsed.once) {
            parsed.once = true;
        } else {
            return QStringLiteral("unexpected argument %1").arg(arg);
        }
    }
#ifdef BRANNOX_TEST_WORLD_OPTION
    // Inside "scripts/world --run" the world is the one around the command.
    if (!parsed.world && !qEnvironmentVariableIsEmpty("BRANNOX_WORLD_DIR")) {
        parsed.world = qEnvironmentVariable("BRANNOX_WORLD_DIR");
    }
#endif
    return parsed;
}

// The services of this process (or of the test world it was pointed at); without a window:
// the console lines go to standard error, standard output carries only the command's own output.
std::variant<HomeServices, QString> sessionServices(const SessionArguments& arguments) {
    HomeServices services;
#ifdef BRANNOX_TEST_WORLD_OPTION
    if (arguments.world) {
        auto world = servicesForTestWorld(*arguments.world);
        if (auto* reason = std::get_if<QString>(&world)) {
            return *reason;
        }
        services = std::move(std::get<HomeServices>(world));
    } else {
        services = HomeServices::forThisProcess();
    }
#else
    Q_UNUSED(arguments);
    services = HomeServices::forThisProcess();
#endif
    services.desktopSession = false;
    services.console = [](const QString& line) {
        printLine(stderr, line);
    };
    return services;
}

// Prints the controller's events as they happen, for as long as it lives: what the exit path
// does afterwards (its silent engine stop) is not the command's own.
class EventPrinter {
public:
    explicit EventPrinter(TamselHomeState& home) : m_home(home) {
        m_connections = {
            QObject::connect(&home, &TamselHomeState::changed, &home, [this] { _printStatus(); }),
            QObject::connect(
                &home, &TamselHomeState::snackRequested, &home,
                [](const QString& text) { printLine(stdout, QStringLiteral("snack ") + text); }),
            QObject::connect(
                &home, &TamselHomeState::stageMarked, &home,
                [](const QString& stage) { printLine(stdout, QStringLiteral("stage ") + stage); }),
        };
        _printStatus();
    }
    ~EventPrinter() {
        for (const auto& connection : m_connections) {
            QObject::disconnect(connection);
        }
    }
    EventPrinter(const EventPrinter&) = delete;
    EventPrinter& operator=(const EventPrinter&) = delete;

private:
    void _printStatus() {
        const QString line =
            QStringLiteral("status %1 | %2 | %3")
                .arg(m_home.fields().vpnStatus, m_home._statusTitle(), m_home._statusSubtitle());
        if (line != m_last) {
            m_last = line;
            printLine(stdout, line);
        }
    }

    TamselHomeState& m_home;
    QString m_last;
    QList<QMetaObject::Connection> m_connections;
};

QCoro::Task<void> waitForStopSignal() {
    stopSignalled = false;
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    while (!stopSignalled) {
        co_await delayFor(std::chrono::milliseconds(100));
    }
}

// Opens a controller for a session command: the parsed arguments and the controller, or the
// exit status of a usage error or of services that cannot be built.
struct Session {
    SessionArguments arguments;
    HomeStateHandle home;
};

std::variant<Session, int> openSession(const QStringList& args, bool allowConnect) {
    auto parsed = parseArguments(args, allowConnect);
    if (auto* error = std::get_if<QString>(&parsed)) {
        return usage(*error);
    }
    const SessionArguments arguments = std::get<SessionArguments>(parsed);
    auto services = sessionServices(arguments);
    if (auto* reason = std::get_if<QString>(&services)) {
        printLine(stderr, QStringLiteral("brannoxctl: ") + *reason);
        return exitFailed;
    }
    return Session{arguments, TamselHomeState::create(std::move(std::get<HomeServices>(services)))};
}

} // namespace

QCoro::Task<int> runConnect(QStringList args) {
    auto opened = openSession(args, true);
    if (const int* status = std::get_if<int>(&opened)) {
        co_return *status;
    }
    Session session = std::move(std::get<Session>(opened));
    TamselHomeState& home = *session.home;
    auto printer = std::make_unique<EventPrinter>(home);
    co_await home._startApplicationInitialization();

    if (session.arguments.server && home.fields().initialized) {
        // The choice is made from the fresh catalog, as the selector would offer it.
        const SharedResult<void> settled = home.whenIdle();
        co_await awaitWithin(settled, std::chrono::seconds(15));
        const QString code = *session.arguments.server;
        const auto& options = home.fields().serverOptions;
        const auto chosen = std::find_if(options.begin(), options.end(),
                                         [&code](const ServerOption& o) { return o.code == code; });
        if (chosen == options.end()) {
            QStringList known;
            for (const ServerOption& option : options) {
                known.append(option.code);
            }
            printLine(stderr, QStringLiteral("brannoxctl: no server %1 (known: %2)")
                                  .arg(code, known.join(QStringLiteral(", "))));
            printer.reset();
            co_await exitHome(std::move(session.home));
            co_return exitFailed;
        }
        home._selectServer(*chosen);
    }

    co_await home._toggleVpn();
    const bool connected = home.fields().connected;
    if (connected) {
        if (session.arguments.once) {
            // The post-connect check (and the statistics) run on their own; wait for them.
            const SharedResult<void> checked = home.whenIdle();
            co_await checked;
        } else {
            co_await waitForStopSignal();
        }
        if (home.fields().connected) {
            co_await home._toggleVpn();
        }
    }
    printer.reset();
    co_await exitHome(std::move(session.home));
    co_return connected ? exitOk : exitFailed;
}

QCoro::Task<int> runDiagnose(QStringList args) {
    auto opened = openSession(args, false);
    if (const int* status = std::get_if<int>(&opened)) {
        co_return *status;
    }
    Session session = std::move(std::get<Session>(opened));
    TamselHomeState& home = *session.home;
    co_await home._startApplicationInitialization();
    // The start-up sync fills in the API and catalog lines.
    const SharedResult<void> settled = home.whenIdle();
    co_await awaitWithin(settled, std::chrono::seconds(15));
    co_await home._refreshDiagnosticsStatus();
    printLine(stdout, home._buildDiagnosticsReport());
    const bool ready = home.fields().initialized;
    co_await exitHome(std::move(session.home));
    co_return ready ? exitOk : exitFailed;
}

QCoro::Task<int> runCheckUpdate(QStringList args) {
    auto opened = openSession(args, false);
    if (const int* status = std::get_if<int>(&opened)) {
        co_return *status;
    }
    Session session = std::move(std::get<Session>(opened));
    const UpdateCheckOutcome outcome = co_await session.home->checkNow();
    printLine(stdout, outcome.resultText);
    co_await exitHome(std::move(session.home));
    co_return exitOk;
}

} // namespace brannox::ctl
