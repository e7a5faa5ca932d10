// The service emulator: its endpoints, its strictness, its fault scenarios and the targets that
// answer only through a working tunnel.
#include "common/json.h"
#include "test_world.h"
#include "vpn_config/windows_vpn_candidates.h"
#include "world_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include "world/process_table.h"
#include "world/world_paths.h"

#include <algorithm>
#include <csignal>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brannox::world {
namespace {

using ::testing::HasSubstr;
using namespace brannox::world::worldtest;

class Emulator : public ::testing::Test {
protected:
    QString api(const char* path) const { return m_world.urls().api + QLatin1String(path); }

    // GoogleTest builds a new fixture for each test, so every test has its own world: scenarios,
    // node switches and the request log do not carry over.
    TestWorld m_world;
};

// Walks the client's first steps in order: the token from the registration opens the configuration
// request, whose answer names the subscription link.
TEST_F(Emulator, RegistersTheDeviceAndHandsOutTheSubscriptionLink) {
    const HttpResult registered = httpRequest(
        "POST", api("/api/app/register-device"),
        apiHeaders() + QList<QPair<QByteArray, QByteArray>>{{"Content-Type", "application/json"}},
        R"({"device_id":"windows_0123456789abcdef","platform":"windows"})");
    ASSERT_EQ(registered.status, 200);
    const Json answer = Json::parse(registered.body.toStdString());
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["device_id"], "windows_0123456789abcdef");
    const std::string token = answer["auth_token"];
    EXPECT_FALSE(token.empty());

    const HttpResult config = httpRequest("GET", api("/api/app/vpn/config"),
                                          apiHeaders(QByteArray::fromStdString(token)));
    ASSERT_EQ(config.status, 200);
    EXPECT_EQ(Json::parse(config.body.toStdString())["subscription_url"],
              m_world.urls().subscription.toStdString());

    for (const char* path : {"/api/app/device", "/api/app/device-stats"}) {
        EXPECT_EQ(
            httpRequest("POST", api(path), apiHeaders(QByteArray::fromStdString(token)), "{}").body,
            R"({"ok":true})");
    }
    // The emulator records requests that break its rules, so an empty list shows that the headers
    // sent above were accepted as the client's.
    EXPECT_TRUE(m_world.unexpectedRequests().isEmpty());
}

TEST_F(Emulator, ServesTheCatalogAndTheSubscriptionWithItsNodes) {
    const HttpResult catalog = httpRequest(
        "GET", api("/api/app/server-catalog"),
        apiHeaders() + QList<QPair<QByteArray, QByteArray>>{{"X-App-Version", "1.0.0+1"}});
    ASSERT_EQ(catalog.status, 200);
    const Json servers = Json::parse(catalog.body.toStdString())["servers"];
    std::vector<std::string> names;
    for (const Json& server : servers) {
        names.push_back(server["name"]);
    }
    EXPECT_THAT(names, testing::ElementsAre("DE-Reality", "FI-Reality", "SW-Reality", "PL-Reality",
                                            "NL-Reality"));

    const HttpResult subscription =
        httpRequest("GET", m_world.urls().subscription, subscriptionHeaders());
    ASSERT_EQ(subscription.status, 200);
    EXPECT_EQ(subscription.contentType, "application/json; charset=utf-8");
    const Json config = Json::parse(subscription.body.toStdString());
    EXPECT_EQ(config["dns"]["servers"][1], Json::parse(R"({"tag":"local","address":"local"})"));
    // Counted because the loop passes over outbounds of other types; without the total below, a
    // subscription with no nodes at all would pass.
    int nodes = 0;
    for (const Json& outbound : config["outbounds"]) {
        if (outbound["type"] == "vless") {
            ++nodes;
            EXPECT_EQ(outbound["server"], "127.0.0.1");
            EXPECT_EQ(outbound["server_port"],
                      m_world.nodePort(QString::fromStdString(outbound["tag"])));
            EXPECT_TRUE(tcpConnects(outbound["server_port"].get<quint16>()));
        }
    }
    EXPECT_EQ(nodes, 5);

    // The device headers arrive in the client's order and are recorded as sent (the HTTP client
    // puts its own Host first).
    const QJsonObject entry = m_world.requestLog().last().toObject();
    // The last entry is the subscription request as long as no other request is sent between it
    // and this check; the endpoint name guards that.
    EXPECT_EQ(entry.value(QStringLiteral("endpoint")).toString(), QStringLiteral("subscription"));
    QStringList sent;
    for (const QJsonValue& name : entry.value(QStringLiteral("headerNames")).toArray()) {
        if (name.toString() != QLatin1String("Host")) {
            sent.append(name.toString());
        }
    }
    const QStringList expected{QStringLiteral("Accept"),         QStringLiteral("User-Agent"),
                               QStringLiteral("x-hwid"),         QStringLiteral("x-device-os"),
                               QStringLiteral("x-device-model"), QStringLiteral("x-ver-os")};
    // Only the first six are compared, so headers that the HTTP client adds after them do no harm.
    EXPECT_EQ(sent.mid(0, expected.size()), expected);
    EXPECT_EQ(entry.value(QStringLiteral("headers"))
                  .toObject()
                  .value(QStringLiteral("x-ver-os"))
                  .toString(),
              QStringLiteral("10.0.22631"));
}

TEST_F(Emulator, ServesTheUpdateManifestOnAllThreeMirrors) {
    for (const QString& mirror : m_world.urls().updateMirrors) {
        SCOPED_TRACE(mirror.toStdString());
        const HttpResult manifest = httpRequest("GET", mirror, {{"Accept", "application/json"}});
        ASSERT_EQ(manifest.status, 200);
        const Json body = Json::parse(manifest.body.toStdString());
        EXPECT_EQ(body["version"], "1.0.0");
        EXPECT_GT(body["build"].get<int>(), 0);
        EXPECT_FALSE(body["download_url"].get<std::string>().empty());
    }
    EXPECT_TRUE(m_world.urls().updateMirrors[2].startsWith(m_world.urls().api))
        << "the third mirror is on the API host";
}

TEST_F(Emulator, AnswersRequestsTheClientShouldNotSendWithNotFoundAndRecordsThem) {
    // One request that breaks one rule, with the status it gets and the reason the log must give.
    // Only the missing token is answered with 401; every other row expects 404.
    struct Row {
        const char* name;
        QByteArray method;
        QString url;
        QList<QPair<QByteArray, QByteArray>> headers;
        int status;
        const char* reason;
    };
    const QString sub = m_world.urls().subscription;
    const Row rows[] = {
        {"unknown path", "GET", api("/api/app/devices"), apiHeaders("t"), 404, "no such path"},
        {"wrong method", "GET", api("/api/app/register-device"), apiHeaders(), 404,
         "method GET not expected here"},
        {"platform header missing",
         "GET",
         api("/api/app/server-catalog"),
         {{"Accept", "application/json"}},
         404,
         "missing header X-App-Platform"},
        {"token where none belongs", "GET", api("/api/app/server-catalog"), apiHeaders("t"), 404,
         "Authorization sent where no token belongs"},
        {"no token where one belongs", "GET", api("/api/app/vpn/config"), apiHeaders(), 401,
         "missing bearer token"},
        {"wrong subscription secret", "GET", sub.left(sub.size() - 1) + QLatin1Char('x'),
         subscriptionHeaders(), 404, "unknown subscription secret"},
        {"subscription without the sing-box user agent",
         "GET",
         sub,
         {{"User-Agent", "Mozilla/5.0"},
          {"x-device-os", "windows"},
          {"x-device-model", "Windows PC"}},
         404,
         "header User-Agent is \"Mozilla/5.0\", expected \"sfa\""},
    };
    // Each request must add exactly one entry: the reason is read from the last entry right after
    // the request, and the total after the loop rules out extra ones.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(httpRequest(row.method, row.url, row.headers).status, row.status);
        EXPECT_EQ(m_world.unexpectedRequests()
                      .last()
                      .toObject()
                      .value(QStringLiteral("unexpected"))
                      .toString(),
                  QLatin1String(row.reason));
    }
    EXPECT_EQ(m_world.unexpectedRequests().size(), std::size(rows));
}

TEST_F(Emulator, ScenariosShapeTheAnswersOfOneEndpoint) {
    struct Row {
        const char* scenario;
        int status;
        // No value means the page is only searched for an html tag; an empty array is an exact
        // expectation, used for the empty body.
        std::optional<QByteArray> body; // the exact body, when it matters
        QByteArray contentType;         // exact Content-Type
    };
    // In the last row merge first replaces servers with an empty list, append then adds X to it,
    // "absent" leaves no trace in the answer, and omit drops generated_at; catalog_revision stays
    // from the ordinary answer. A contentType of null shows up as an empty content type.
    const Row rows[] = {
        {R"({"status":500,"body":"html"})", 500, std::nullopt, "text/html"},
        {R"({"body":"malformed"})", 200, R"({"ok":true,"servers":[{"name":"DE-Reality",)",
         "application/json; charset=utf-8"},
        {R"({"status":200,"body":"empty"})", 200, "", "application/json; charset=utf-8"},
        {R"({"body":"list"})", 200, R"([{"ok":true}])", "application/json; charset=utf-8"},
        {R"({"merge":{"ok":false,"error":{"code":7}},"omit":["servers","generated_at"]})", 200,
         R"({"ok":false,"catalog_revision":"2026-12-15.3","error":{"code":7}})",
         "application/json; charset=utf-8"},
        {R"({"status":401,"json":{"message":"нет доступа"},"contentType":"text/plain"})", 401,
         R"({"message":"нет доступа"})", "text/plain"},
        {R"({"text":"{}","contentType":null})", 200, "{}", ""},
        {R"({"merge":{"servers":[]},"append":{"servers":[{"name":"X"}],"absent":[1]},"omit":["generated_at"]})",
         200, R"({"ok":true,"catalog_revision":"2026-12-15.3","servers":[{"name":"X"}]})",
         "application/json; charset=utf-8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scenario);
        // A new scenario replaces the one before: the row without a status that follows the 401
        // row gets 200 again.
        m_world.setScenarioText(QStringLiteral("server-catalog"), row.scenario);
        const HttpResult result = httpRequest("GET", api("/api/app/server-catalog"), apiHeaders());
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.contentType, row.contentType);
        if (row.body) {
            EXPECT_EQ(result.body, *row.body);
        } else {
            EXPECT_THAT(result.body.toStdString(), HasSubstr("<html>"));
        }
    }
    EXPECT_TRUE(m_world.unexpectedRequests().isEmpty());
}

TEST_F(Emulator, ScenarioTimesDelaysDropsAndHugeBodies) {
    // Used up after one request, so the second gets the ordinary answer.
    m_world.setScenario(QStringLiteral("device"),
                        QJsonObject{{QStringLiteral("status"), 503}, {QStringLiteral("times"), 1}});
    EXPECT_EQ(httpRequest("POST", api("/api/app/device"), apiHeaders("t"), "{}").status, 503);
    EXPECT_EQ(httpRequest("POST", api("/api/app/device"), apiHeaders("t"), "{}").status, 200);

    // Has no times limit, so it also delays the second request, whose time-out of 100 ms ends well
    // before the answer.
    m_world.setScenario(QStringLiteral("vpn-config"),
                        QJsonObject{{QStringLiteral("delayMs"), 400}});
    const HttpResult slow = httpRequest("GET", api("/api/app/vpn/config"), apiHeaders("t"));
    EXPECT_EQ(slow.status, 200);
    EXPECT_GE(slow.elapsedMs, 400);
    const HttpResult abandoned =
        httpRequest("GET", api("/api/app/vpn/config"), apiHeaders("t"), {}, 100);
    EXPECT_EQ(abandoned.status, 0) << "a client time-out before the delayed answer";

    m_world.setScenario(QStringLiteral("subscription"),
                        QJsonObject{{QStringLiteral("drop"), true}});
    const HttpResult dropped =
        httpRequest("GET", m_world.urls().subscription, subscriptionHeaders());
    EXPECT_EQ(dropped.status, 0);

    m_world.setScenario(QStringLiteral("update-mirror-1"),
                        QJsonObject{{QStringLiteral("body"), QStringLiteral("huge")},
                                    {QStringLiteral("hugeBytes"), 40 * 1024 * 1024}});
    EXPECT_EQ(httpRequest("GET", m_world.urls().updateMirrors[0], {{"Accept", "application/json"}})
                  .body.size(),
              40 * 1024 * 1024);
}

// Listening sockets of a process, as "address:port" in the kernel's hexadecimal notation.
QStringList listeningSocketsOf(qint64 pid) {
    // Works in two steps, as /proc keeps the two facts apart: the process's descriptors give the
    // inodes of its sockets, and the kernel's TCP tables give state and address for each inode.
    QSet<QString> inodes;
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryInfoList(QDir::System)) {
        // Qt completes the link's text with its directory, so "socket:[12345]" arrives with a path
        // in front; the part after the last slash is the text itself.
        const QString target = fd.symLinkTarget().section(QLatin1Char('/'), -1);
        if (target.startsWith(QLatin1String("socket:["))) {
            // Cuts off the eight characters "socket:[" and the closing bracket: "socket:[12345]"
            // becomes "12345".
            inodes.insert(target.mid(8).chopped(1));
        }
    }
    QStringList listening;
    // The IPv6 table is read too, or a socket open on all interfaces through IPv6 would go
    // unnoticed. A table that cannot be opened is skipped, as on a system without IPv6.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file{QString::fromLatin1(table)};
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : file.readAll().split('\n').mid(1)) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Field 3 is the socket's state, with 0A for listening, field 9 its inode and field 1
            // the local address. The size check comes first and also drops the empty piece after
            // the last newline.
            if (fields.size() > 9 && fields[3] == "0A" &&
                inodes.contains(QString::fromLatin1(fields[9]))) {
                listening.append(QString::fromLatin1(fields[1]));
            }
        }
    }
    return listening;
}

TEST_F(Emulator, ListensOnLoopbackOnly) {
    qint64 emulatorPid = 0;
    for (const ProcessEntry& process : scanProcesses()) {
        // Both conditions are needed: the name alone could match the emulator of another test
        // running at the same time.
        if (process.parentPid == getpid() &&
            process.imageName == QLatin1String("brannox-world-emulator")) {
            emulatorPid = process.pid;
        }
    }
    ASSERT_GT(emulatorPid, 0);
    const QStringList sockets = listeningSocketsOf(emulatorPid);
    // The exact number also shows that the socket search works; with an empty list the loop below
    // would check nothing.
    EXPECT_EQ(sockets.size(), 15) << "ten services and five nodes";
    for (const QString& socket : sockets) {
        // The kernel prints the address as a number in the machine's byte order, so on a
        // little-endian machine loopback, 7F 00 00 01, reads 0100007F.
        EXPECT_TRUE(socket.startsWith(QLatin1String("0100007F:")))
            << socket.toStdString() << " is not 127.0.0.1";
    }
}

// Whether a process still runs: gone, or ended and waiting to be reaped, counts as not running.
bool processRuns(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself contain spaces or brackets, so the
    // search starts from the end. In "42 (a b) S 1" the state is the character two places after
    // the last closing bracket.
    const qsizetype afterName = text.lastIndexOf(')');
    // Text without a bracket, such as an empty read from a process that just vanished, counts as
    // running; the caller's loop asks again.
    return afterName < 0 || text.mid(afterName + 2, 1) != "Z";
}

// Uses no fixture: the emulator's parent has to be the short-lived shell, not this test process.
TEST(EmulatorLifetime, EndsWithTheProcessThatStartedIt) {
    // A test that crashes must not leave its emulator serving and the test runner waiting.
    QTemporaryDir worldDir;
    ASSERT_TRUE(worldDir.isValid());
    // The shell starts the emulator, waits until it serves, then ends without stopping it.
    const ProgramRun shell = runProgram(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("\"$0\" --world \"$1\" >/dev/null 2>&1 & echo $!; "
                        "while [ ! -e \"$2\" ]; do sleep 0.05; done"),
         TestWorld::emulatorProgram(), worldDir.path(), WorldPaths(worldDir.path()).urlsFile()});
    // In the script $0 is the emulator, $1 the world directory and $2 the file whose appearance
    // shows that it serves. The emulator's output goes to /dev/null, so it does not hold the
    // shell's output pipe open after the shell has ended.
    ASSERT_TRUE(shell.finished);
    const qint64 pid = shell.out.trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    QElapsedTimer waited;
    waited.start();
    while (processRuns(pid) && waited.elapsed() < 5000) {
        QThread::msleep(50);
    }
    EXPECT_FALSE(processRuns(pid)) << "the emulator outlived its parent";
    if (processRuns(pid)) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

TEST_F(Emulator, NodesCanBeMadeUnreachable) {
    const quint16 port = m_world.nodePort(QStringLiteral("PL-Reality"));
    ASSERT_TRUE(tcpConnects(port));
    m_world.setNodeReachable(QStringLiteral("PL-Reality"), false);
    EXPECT_FALSE(tcpConnects(port));
    m_world.setNodeReachable(QStringLiteral("PL-Reality"), true);
    EXPECT_TRUE(tcpConnects(port));
}

class TunnelAwareTargets : public Emulator {
protected:
    void TearDown() override {
        // Runs after a fatal failure too. It gives sing-box up to 5 seconds to end on request,
        // before the QProcess destructor would kill it; if the test has already stopped it, there
        // is nothing left to do.
        m_singBox.terminate();
        m_singBox.waitForFinished(5000);
    }

    // The subscription as the client turns it into one node's configuration for Windows.
    void connectThrough(const QString& node) {
        const auto candidates = buildWindowsVpnCandidates(
            httpRequest("GET", m_world.urls().subscription, subscriptionHeaders()).body);
        const auto candidate =
            std::find_if(candidates.begin(), candidates.end(),
                         [&node](const PreparedVpnCandidate& c) { return c.tag == node; });
        // A fatal assertion in a helper only leaves the helper, which is why the caller wraps the
        // call in ASSERT_NO_FATAL_FAILURE. It must precede the first use of candidate.
        ASSERT_NE(candidate, candidates.end());
        const QString path =
            QDir(m_world.worldDir()).filePath(QStringLiteral("tamsel-sing-box.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(candidate->configJson().toUtf8());
        // Closing writes out what is still buffered, before sing-box reads the file.
        file.close();

        // The order matters: the check runs with the plain system environment and must fail, and
        // only then are the switches added for the real start.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const ProgramRun refused =
            runProgram(m_world.singBoxPath(), {QStringLiteral("check"), QStringLiteral("-c"), path},
                       10000, environment);
        EXPECT_EQ(refused.exitCode, 1)
            << "the subscription's legacy DNS servers need the deprecation switches";
        for (const char* variable :
             {"ENABLE_DEPRECATED_LEGACY_DNS_FAKEIP_OPTIONS", "ENABLE_DEPRECATED_LEGACY_DNS_SERVERS",
              "ENABLE_DEPRECATED_MISSING_DOMAIN_RESOLVER",
              "ENABLE_DEPRECATED_OUTBOUND_DNS_RULE_ITEM"}) {
            environment.insert(QLatin1String(variable), QStringLiteral("true"));
        }
        m_singBox.setProcessEnvironment(environment);
        // Merges both output streams, so the start message is found on either.
        m_singBox.setProcessChannelMode(QProcess::MergedChannels);
        m_singBox.start(m_world.singBoxPath(), {QStringLiteral("run"), QStringLiteral("-c"), path});
        QByteArray output;
        // Output is collected because the message may arrive in pieces. The loop ends with the
        // message, when sing-box ends, or after 10 seconds without output; the assertion below
        // then shows what was collected.
        while (!output.contains("sing-box started") && m_singBox.waitForReadyRead(10000)) {
            output += m_singBox.readAll();
        }
        ASSERT_THAT(output.toStdString(), HasSubstr("sing-box started")) << output.toStdString();
    }

    QProcess m_singBox;
};

// Goes through four phases in order: no tunnel, a live one, a tunnel whose node is dead, and
// sing-box stopped. Status 0 means no answer at all, so even the 404 from the Telegram target
// proves that the request got through.
TEST_F(TunnelAwareTargets, BlockedTargetsAnswerOnlyThroughALiveTunnel) {
    const auto urls = m_world.urls();
    EXPECT_EQ(httpRequest("GET", urls.telegram).status, 0);
    EXPECT_EQ(httpRequest("GET", urls.youtube).status, 0);
    EXPECT_EQ(httpRequest("GET", urls.shop).status, 200);
    EXPECT_EQ(httpRequest("GET", urls.ipEcho[0], {{"Accept", "text/plain"}}).body,
              "198.51.100.23\n");

    ASSERT_NO_FATAL_FAILURE(connectThrough(QStringLiteral("FI-Reality")));
    EXPECT_EQ(m_world.activeNode(), QStringLiteral("FI-Reality"));
    EXPECT_EQ(httpRequest("GET", urls.telegram).status, 404);
    EXPECT_EQ(httpRequest("GET", urls.youtube).status, 204);
    EXPECT_EQ(httpRequest("GET", urls.ipEcho[1], {{"Accept", "text/plain"}}).body,
              "203.0.113.11\n");

    m_world.markNodeDead(QStringLiteral("FI-Reality"));
    EXPECT_EQ(httpRequest("GET", urls.youtube).status, 0);
    // Must fail rather than answer with the direct address, which would mean traffic slipping past
    // the tunnel.
    EXPECT_EQ(httpRequest("GET", urls.ipEcho[0]).status, 0);
    EXPECT_EQ(httpRequest("GET", urls.shop).status, 200) << "the shop is routed around the tunnel";

    // The node is revived first, so that the failure after this can only come from sing-box having
    // ended.
    m_world.markNodeDead(QStringLiteral("FI-Reality"), false);
    m_singBox.terminate();
    ASSERT_TRUE(m_singBox.waitForFinished(5000));
    EXPECT_EQ(httpRequest("GET", urls.telegram).status, 0);
    EXPECT_TRUE(m_world.unexpectedRequests().isEmpty());
}

} // namespace
} // namespace brannox::world
