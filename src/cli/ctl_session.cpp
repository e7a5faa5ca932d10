#include "ctl_session.h"

#include "app/home_exit.h"
#include "app/program_services.h"
#include "app/stop_signal_watcher.h"
#include "app/tamsel_home_state.h"
#include "common/timed_wait.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <variant>

namespace brannox::ctl {

namespace {

constexpr int exitOk = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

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
std::variant<HomeServices, QString> sessionServices(const SessionArguments& arguments,
                                                    bool runsTunnel) {
    auto built = programServices(arguments.world);
    auto* services = std::get_if<HomeServices>(&built);
    if (!services) {
        return built;
    }
    services->desktopSession = false;
    services->runsTunnel = runsTunnel;
    services->console = [](const QString& line) {
        printLine(stderr, line);
    };
    return built;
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

// Ends when `work` has ended or `limit` has passed, whichever is first.
QCoro::Task<void> endedOrTimedOut(SharedResult<void> work, std::chrono::milliseconds limit) {
    co_await awaitWithin(std::move(work), limit);
}

// Waits for `work` unless `interrupted` comes first: true when the work has finished.
QCoro::Task<bool> unlessInterrupted(SharedResult<void> work, SharedResult<void> interrupted) {
    Completer<bool> first;
    work.onFinished([first](const SharedResult<void>&) mutable { first.complete(true); });
    interrupted.onFinished([first](const SharedResult<void>&) mutable { first.complete(false); });
    const SharedResult<bool> outcome = first.result();
    co_return co_await outcome;
}

// Opens a controller for a session command: the parsed arguments and the controller, or the
// exit status of a usage error or of services that cannot be built.
struct Session {
    SessionArguments arguments;
    HomeStateHandle home;
};

std::variant<Session, int> openSession(const QStringList& args, bool allowConnect,
                                       bool runsTunnel) {
    auto parsed = parseArguments(args, allowConnect);
    if (auto* error = std::get_if<QString>(&parsed)) {
        return usage(*error);
    }
    const SessionArguments arguments = std::get<SessionArguments>(parsed);
    auto services = sessionServices(arguments, runsTunnel);
    if (auto* reason = std::get_if<QString>(&services)) {
        printLine(stderr, QStringLiteral("brannoxctl: ") + *reason);
        return exitFailed;
    }
    return Session{arguments, TamselHomeState::create(std::move(std::get<HomeServices>(services)))};
}

} // namespace

QCoro::Task<int> runConnect(QStringList args) {
    // Watched before anything starts: a stop request at any point cancels what runs and takes
    // the exit path, which ends sing-box and its routes; a second one ends the process at once.
    StopSignalWatcher stopSignals;
    Completer<void> interruption;
    QObject::connect(&stopSignals, &StopSignalWatcher::stopRequested,
                     [interruption](int count) mutable {
                         if (count > 1) {
                             printLine(stderr, QStringLiteral("brannoxctl: stopped at once"));
                             std::_Exit(exitFailed);
                         }
                         interruption.complete();
                     });
    const SharedResult<void> interrupted = interruption.result();

    auto opened = openSession(args, true, true);
    if (const int* status = std::get_if<int>(&opened)) {
        co_return *status;
    }
    Session session = std::move(std::get<Session>(opened));
    TamselHomeState& home = *session.home;
    auto printer = std::make_unique<EventPrinter>(home);
    const auto leave = [&](int status, bool leaveTunnel = false) -> QCoro::Task<int> {
        printer.reset();
        co_await exitHome(std::move(session.home), std::chrono::seconds(15), leaveTunnel);
        co_return status;
    };

    if (!co_await unlessInterrupted(home._startApplicationInitialization(), interrupted)) {
        co_return co_await leave(exitFailed);
    }
    if (home.fields().connected) {
        // A tunnel of this client was already up and has been taken over: connecting means
        // leaving it as it is.
        printLine(stderr, QStringLiteral("brannoxctl: the tunnel is already up; left running"));
        co_return co_await leave(exitOk, true);
    }

    if (session.arguments.server && home.fields().initialized) {
        // The choice is made from the fresh catalog, as the selector would offer it.
        const SharedResult<void> settled = home.whenIdle();
        const SharedResult<void> bounded =
            SharedResult<void>::share(endedOrTimedOut(settled, std::chrono::seconds(15)));
        if (!co_await unlessInterrupted(bounded, interrupted)) {
            co_return co_await leave(exitFailed);
        }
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
            co_return co_await leave(exitFailed);
        }
        home._selectServer(*chosen);
    }

    // Counted on the controller, so the exit path waits for the start to wind down.
    const SharedResult<void> press = SharedResult<void>::share(home.counted(home._toggleVpn()));
    if (!co_await unlessInterrupted(press, interrupted)) {
        co_return co_await leave(exitFailed);
    }
    const bool connected = home.fields().connected;
    if (connected) {
        // With --once, the post-connect check (and the statistics) run on their own first.
        const SharedResult<void> until = session.arguments.once ? home.whenIdle() : interrupted;
        co_await unlessInterrupted(until, interrupted);
        if (home.fields().connected) {
            co_await home._toggleVpn();
        }
    }
    co_return co_await leave(connected ? exitOk : exitFailed);
}

QCoro::Task<int> runDisconnect(QStringList args) {
    auto opened = openSession(args, false, true);
    if (const int* status = std::get_if<int>(&opened)) {
        co_return *status;
    }
    Session session = std::move(std::get<Session>(opened));
    TamselHomeState& home = *session.home;
    auto printer = std::make_unique<EventPrinter>(home);
    // The start-up check takes over a tunnel this client left running, or cleans up after it.
    co_await home._startApplicationInitialization();
    const bool ready = home.fields().initialized;
    if (!ready) {
        printLine(stderr, QStringLiteral("brannoxctl: ") + home.fields().initializationError);
    }
    if (ready && home.fields().connected) {
        co_await home._toggleVpn();
    }
    printer.reset();
    co_await exitHome(std::move(session.home));
    co_return ready ? exitOk : exitFailed;
}

QCoro::Task<int> runDiagnose(QStringList args) {
    // Reads only: the tunnel, and the client that owns it, are left alone.
    auto opened = openSession(args, false, false);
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
    auto opened = openSession(args, false, false);
    if (const int* status = std::get_if<int>(&opened)) {
        co_return *status;
    }
    Session session = std::move(std::get<Session>(opened));
    const UpdateCheckOutcome outcome = co_await session.home->checkNow();
    printLine(stdout, outcome.resultText);
    if (!outcome.answered) {
        printLine(stderr, QStringLiteral("brannoxctl: no update mirror gave a usable answer"));
    }
    co_await exitHome(std::move(session.home));
    co_return outcome.answered ? exitOk : exitFailed;
}

} // namespace brannox::ctl
