/*
 * Plays the long-running sing-box process: it loads a configuration, logs what a starting service
 * logs, records the TUN adapters and their routes in a world directory, and then waits to be
 * stopped. runCommand blocks the stop signals, takes the queued behaviour, checks the
 * configuration and hands all of it to Run. Run::execute walks the start sequence, and the
 * behaviour's verb decides which steps are skipped, delayed or cut short. The TUN inbounds brought
 * up are kept in m_up, which later supplies the route and teardown steps, so bringUpTun has to
 * come before both.
 */
#include "sing_box/config_check.h"
#include "sing_box/service_start.h"
#include "sing_box/sing_box_commands.h"
#include "sing_box/sing_box_log.h"
#include "world/pause.h"
#include "world/process_table.h"
#include "world/world_state.h"

#include <QElapsedTimer>
#include <QHostAddress>

#include <csignal>
#include <ctime>
#include <unistd.h>

namespace brannox::world {

namespace {

// StopRequested is the one ending after which Run::finish removes the adapters; with WorldGone
// there is no world left to clean.
enum class WaitEnd { TimedOut, StopRequested, WorldGone };

// Waits for SIGTERM or SIGINT (blocked at start, so none is lost while starting up).
WaitEnd waitForStop(qint64 ms, const QString& worldDir, bool ignoreStop) {
    // sigtimedwait only collects signals that are blocked, so this set must match the one
    // runCommand blocks. A signal in this set but not blocked there would take its default action
    // and kill the process.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    QElapsedTimer clock;
    clock.start();
    // A negative ms means "until stopped or the world goes", capped at ten minutes so that a
    // forgotten process still ends. With ms at 0 the loop body never runs and the result is
    // TimedOut at once.
    const qint64 limit = ms < 0 ? 600000 : ms;
    while (clock.elapsed() < limit) {
        if (!worldExists(worldDir)) {
            return WaitEnd::WorldGone;
        }
        // Waiting in slices of at most 200 ms bounds how long a vanished world goes unnoticed. For
        // ms = 450 the slices are about 200, 200 and 50, and the last becomes {0 s, 50000000 ns}.
        const qint64 slice = std::min<qint64>(200, limit - clock.elapsed());
        const timespec timeout{static_cast<time_t>(slice / 1000),
                               static_cast<long>((slice % 1000) * 1000000)};
        // The call removes the pending signal even when ignoreStop is set, so an ignored request
        // is swallowed and the loop goes on.
        if (sigtimedwait(&stopSignals, nullptr, &timeout) > 0 && !ignoreStop) {
            return WaitEnd::StopRequested;
        }
    }
    // The cap running out on an unlimited wait is reported as WorldGone, so TimedOut always means
    // that a delay the caller asked for has passed.
    return ms < 0 ? WaitEnd::WorldGone : WaitEnd::TimedOut;
}

// What the run needs from one TUN inbound: tag for the log line, alias as the key in the world
// state, address and autoRoute for the routes.
struct TunInbound {
    QString tag;
    QString alias;
    QString address;
    bool autoRoute = false;
};

// Collects the TUN inbounds in configuration order. A missing or non-array "inbounds" gives an
// empty list, and i stays the position among all inbounds so that an untagged one gets its right
// index name.
QList<TunInbound> tunInbounds(const Json& config) {
    QList<TunInbound> result;
    const Json* inbounds = jsonMember(config, "inbounds");
    for (std::size_t i = 0; inbounds && inbounds->is_array() && i < inbounds->size(); ++i) {
        const Json& inbound = (*inbounds)[i];
        if (jsonMemberText(inbound, "type") != "tun") {
            continue;
        }
        TunInbound tun;
        tun.tag = QString::fromStdString(tagOrIndex(inbound, i));
        tun.alias = QString::fromStdString(jsonMemberText(inbound, "interface_name"));
        if (tun.alias.isEmpty()) {
            tun.alias = QLatin1String(kDefaultTunName);
        }
        // The address may be a list or a single string; of a list only the first entry is used.
        // Otherwise it stays empty, and routesFor then adds no subnet route.
        const Json* address = jsonMember(inbound, "address");
        if (address && address->is_array() && !address->empty()) {
            tun.address = QString::fromStdString(jsonTextForm(address->front()));
        } else if (address && address->is_string()) {
            tun.address = QString::fromStdString(address->get<std::string>());
        }
        const Json* autoRoute = jsonMember(inbound, "auto_route");
        // Only a JSON true switches this on; an absent member leaves it off.
        tun.autoRoute = autoRoute && *autoRoute == true;
        result.append(tun);
    }
    return result;
}

// The node traffic leaves through: from route.final (or the first outbound) through selector
// defaults and group members down to an outbound that is not a group.
QString activeNode(const Json& config) {
    const Json* outbounds = jsonMember(config, "outbounds");
    if (!outbounds || !outbounds->is_array() || outbounds->empty()) {
        return {};
    }
    // sing-box names an untagged outbound by its index.
    const auto byTag = [&](const std::string& tag) -> const Json* {
        for (std::size_t i = 0; i < outbounds->size(); ++i) {
            if (tagOrIndex((*outbounds)[i], i) == tag)
                return &(*outbounds)[i];
        }
        return nullptr;
    };
    const Json* route = jsonMember(config, "route");
    // An absent route.final selects the first outbound, while one that names nothing gives a null
    // pointer, which skips the loop and returns an empty name.
    const Json* current = route && jsonMember(*route, "final")
                              ? byTag(jsonMemberText(*route, "final"))
                              : &outbounds->front();
    // The bound keeps groups that refer to each other from looping forever: eight outbounds are
    // looked at, and if all are groups the result is empty.
    for (int depth = 0; current && depth < 8; ++depth) {
        const std::string type = jsonMemberText(*current, "type");
        if (type != "selector" && type != "urltest") {
            // current always points into the outbounds array, so its distance from the first
            // element is its index, which names it when it has no tag.
            return QString::fromStdString(
                tagOrIndex(*current, static_cast<std::size_t>(current - &outbounds->front())));
        }
        // A group's default wins over its first member. A selector with members ["a", "b"] and
        // default "b" leads to b; without the default it leads to a.
        const std::string chosen = jsonMemberText(*current, "default");
        const Json* members = jsonMember(*current, "outbounds");
        current = byTag(!chosen.empty()
                            ? chosen
                            : (members && !members->empty() ? jsonTextForm(members->front()) : ""));
    }
    return {};
}

QList<EmulatedRoute> routesFor(const TunInbound& tun) {
    QList<EmulatedRoute> routes;
    const auto subnet = QHostAddress::parseSubnet(tun.address);
    if (!subnet.first.isNull()) {
        routes.append({subnet.first.toString() + QLatin1Char('/') + QString::number(subnet.second),
                       QStringLiteral("0.0.0.0"), 256});
    }
    if (tun.autoRoute) {
        routes.append({QStringLiteral("0.0.0.0/1"), QStringLiteral("0.0.0.0"), 0});
        routes.append({QStringLiteral("128.0.0.0/1"), QStringLiteral("0.0.0.0"), 0});
    }
    return routes;
}

// Holds references to the invocation and the log, so both must outlive it; runCommand keeps them
// for the whole call to execute.
class Run {
public:
    Run(const SingBoxInvocation& invocation, Behaviour behaviour, Json config, SingBoxLog& log)
        : m_invocation(invocation), m_behaviour(std::move(behaviour)), m_config(std::move(config)),
          m_log(log), m_state(invocation.worldDir) {}

    // Goes through the start sequence once and returns the process exit code. Verbs not tested at
    // a step take the normal path there, so "ok" passes through every common step and ends in the
    // unlimited wait.
    int execute() {
        const QString& verb = m_behaviour.verb;
        const bool ignoreStop = verb == QLatin1String("ignore-sigterm");
        m_log.write(LogLevel::Info,
                    QStringLiteral("network: updated default interface Ethernet, index 12"));
        if (verb == QLatin1String("exit-before-tun")) {
            return exitWithLine();
        }
        announceListeners();
        if (verb == QLatin1String("slow-start")) {
            // The delay falls after the listener lines and before the TUN. A stop or a vanished
            // world during it ends the run with exit code 0 and no adapter ever created.
            if (const auto end =
                    waitForStop(m_behaviour.word(0).toLongLong(), m_invocation.worldDir, false);
                end != WaitEnd::TimedOut) {
                return finish(end);
            }
        }
        // Two verbs suppress the TUN line: "no-tun" because no adapter comes up,
        // "ready-without-tun-line" although one does. Both also lose the service line further
        // down.
        const bool tunLine =
            verb != QLatin1String("no-tun") && verb != QLatin1String("ready-without-tun-line");
        if (verb != QLatin1String("no-tun")) {
            bringUpTun(tunLine);
        }
        // The router starts its rules after the inbounds: a missing rule-set ends the run with
        // the TUN already announced.
        if (const auto error = routerStartError(m_config)) {
            takeDownTun();
            SingBoxLog::fatal(QStringLiteral("start service: ") + QString::fromStdString(*error),
                              m_log.elapsedMs() / 1000);
            return 1;
        }
        if (verb == QLatin1String("exit-after-tun")) {
            takeDownTun();
            return exitWithLine();
        }
        // This verb skips the block below, which otherwise adds the routes, so they are added here
        // without a log line.
        if (verb == QLatin1String("ready-without-tun-line")) {
            addRoutes();
        }
        // With "no-service-line" the adapter is up and announced but gets no routes, since they
        // are added together with the service line.
        const bool serviceLine = tunLine && verb != QLatin1String("no-service-line");
        if (serviceLine) {
            addRoutes();
            // Three significant digits are printed, so 1234 ms appears as 1.23s.
            const double seconds = static_cast<double>(m_log.elapsedMs()) / 1000.0;
            m_log.write(LogLevel::Info,
                        QStringLiteral("sing-box started (%1s)").arg(seconds, 0, 'g', 3));
        }
        if (verb == QLatin1String("chatty")) {
            logConnections(m_behaviour.word(0).toLongLong());
        }
        if (verb == QLatin1String("crash-after")) {
            // The first argument is the delay in milliseconds, the second the exit code, 2 when
            // left out. "crash-after 500 3" exits with 3 after half a second, unless a stop
            // request or the loss of the world comes first.
            const auto end =
                waitForStop(m_behaviour.word(0).toLongLong(), m_invocation.worldDir, false);
            if (end == WaitEnd::TimedOut) {
                // A crash leaves the adapter and its routes behind.
                const QString code = m_behaviour.word(1);
                return code.isEmpty() ? 2 : code.toInt();
            }
            return finish(end);
        }
        return finish(waitForStop(-1, m_invocation.worldDir, ignoreStop));
    }

private:
    // Takes the exit code from the first argument and prints the rest as raw text, outside the
    // log's format and filters. A missing or non-numeric code gives 0.
    int exitWithLine() {
        const QString line = m_behaviour.restAfter(1);
        if (!line.isEmpty()) {
            writeAll(STDERR_FILENO, line.toUtf8() + '\n');
        }
        return m_behaviour.word(0).toInt();
    }

    void announceListeners() {
        const Json* inbounds = jsonMember(m_config, "inbounds");
        for (const Json& inbound : inbounds && inbounds->is_array() ? *inbounds : Json::array()) {
            if (jsonMemberText(inbound, "type") == "mixed") {
                m_log.write(
                    LogLevel::Info,
                    QStringLiteral("inbound/mixed[%1]: tcp server started at %2:%3")
                        .arg(QString::fromStdString(jsonMemberText(inbound, "tag")),
                             QString::fromStdString(jsonMemberText(inbound, "listen")),
                             QString::fromStdString(jsonMemberText(inbound, "listen_port"))));
            }
        }
    }

    // What sing-box at level info prints for every connection it carries.
    void logConnections(qint64 count) {
        for (qint64 i = 0; i < count; ++i) {
            // Source ports start at 1024 and repeat after 60000 lines: i = 59999 gives 61023, i =
            // 60000 gives 1024 again.
            m_log.write(LogLevel::Info,
                        QStringLiteral("inbound/tun[tun-in]: inbound connection from "
                                       "172.27.255.2:%1 to 142.250.74.14:443")
                            .arg(1024 + i % 60000));
        }
    }

    // Every TUN gets the same active node, worked out once from the configuration. Without a world
    // directory nothing is recorded, but m_up and the log lines are the same.
    void bringUpTun(bool announce) {
        const QString node = activeNode(m_config);
        for (const TunInbound& tun : tunInbounds(m_config)) {
            if (!m_invocation.worldDir.isEmpty()) {
                EmulatedInterface emulated;
                emulated.alias = tun.alias;
                emulated.address = tun.address;
                emulated.activeNode = node;
                // The start time goes with the pid because pids are reused; the pair tells this
                // process from a later one with the same number.
                emulated.ownerPid = getpid();
                emulated.ownerStartTime = processStartTime(getpid());
                m_state.bringUp(emulated);
            }
            m_up.append(tun);
            if (announce) {
                m_log.write(
                    LogLevel::Info,
                    QStringLiteral("inbound/tun[%1]: started at %2").arg(tun.tag, tun.alias));
            }
        }
    }

    void addRoutes() {
        for (const TunInbound& tun : m_up) {
            if (!m_invocation.worldDir.isEmpty()) {
                m_state.setRoutes(tun.alias, routesFor(tun));
            }
        }
    }

    // Passes this process's pid along with each alias and then empties m_up, so a second call does
    // nothing.
    void takeDownTun() {
        for (const TunInbound& tun : m_up) {
            if (!m_invocation.worldDir.isEmpty()) {
                m_state.takeDownOwnedBy(tun.alias, getpid());
            }
        }
        m_up.clear();
    }

    // Reached only with StopRequested or WorldGone, since execute deals with TimedOut itself. Both
    // count as an orderly end with exit code 0.
    int finish(WaitEnd end) {
        if (end == WaitEnd::StopRequested) {
            takeDownTun();
        }
        return 0;
    }

    const SingBoxInvocation& m_invocation;
    Behaviour m_behaviour;
    Json m_config;
    SingBoxLog& m_log;
    WorldState m_state;
    QList<TunInbound> m_up;
};

// Lists the verbs execute accepts. A new verb must be added here too, or runCommand rejects it
// before the configuration is read.
bool isRunBehaviour(const QString& verb) {
    static const QStringList verbs{QStringLiteral("ok"),
                                   QStringLiteral("exit-before-tun"),
                                   QStringLiteral("no-tun"),
                                   QStringLiteral("ready-without-tun-line"),
                                   QStringLiteral("no-service-line"),
                                   QStringLiteral("exit-after-tun"),
                                   QStringLiteral("crash-after"),
                                   QStringLiteral("ignore-sigterm"),
                                   QStringLiteral("slow-start"),
                                   QStringLiteral("chatty")};
    return verbs.contains(verb);
}

} // namespace

int runCommand(const SingBoxInvocation& invocation) {
    // Stop requests wait in the signal mask until the run looks at them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // This comes before any other work, so a stop sent while the configuration is loading stays
    // pending and is seen by the first waitForStop.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

    SingBoxLog log;
    Behaviour behaviour = takeBehaviourFor(invocation, QStringLiteral("run"));
    if (!isRunBehaviour(behaviour.verb)) {
        return unknownBehaviour(QStringLiteral("run"), behaviour);
    }
    auto config = loadAndCheckConfig(invocation.configPath, log, /*forRun=*/true);
    if (!config) {
        return 1;
    }
    // What `check` cannot see ends the run before any inbound, the TUN among them, has started.
    if (const auto error = serviceStartError(*config)) {
        SingBoxLog::fatal(QStringLiteral("start service: ") + QString::fromStdString(*error),
                          log.elapsedMs() / 1000);
        return 1;
    }
    // behaviour and config are moved from here and must not be used afterwards.
    Run run(invocation, std::move(behaviour), std::move(*config), log);
    return run.execute();
}

} // namespace brannox::world
