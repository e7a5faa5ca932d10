// The sing-box.exe stand-in: version, check and run as sing-box 1.13 answers them, the deprecation
// switches, and the injected behaviours.
#include "common/json.h"
#include "test_world.h"
#include "world_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace brannox::world {
namespace {

using ::testing::HasSubstr;
using namespace brannox::world::worldtest;

// Starting point for nearly all the tests, which edit it by position: outbounds 0, 1 and 2 are the
// selector, the VLESS node and direct, and route.rules holds two entries. Expected messages depend
// on these positions, for example outbounds[3] for a pushed outbound and rule[2] for a pushed
// rule, so adding or reordering items here changes them. Each call parses a new object, so one
// row's edits never reach the next.
Json clientConfig() {
    return Json::parse(R"({
  "log": {"disabled": false, "level": "info"},
  "dns": {"servers": [{"type": "local", "tag": "local"}], "rules": [{"domain_suffix": ["ru"], "server": "local"}]},
  "inbounds": [{"type": "tun", "tag": "tun-in", "interface_name": "Brannox-TUN", "address": ["172.27.255.1/30"],
                "auto_route": true, "strict_route": true, "stack": "gvisor", "endpoint_independent_nat": true}],
  "outbounds": [
    {"type": "selector", "tag": "proxy", "outbounds": ["FI-Reality"], "default": "FI-Reality"},
    {"type": "vless", "tag": "FI-Reality", "server": "127.0.0.1", "server_port": 443,
     "uuid": "8a2e4c6f-1d3b-4f5a-9e7c-0b2d4f6a8c1e",
     "tls": {"enabled": true, "utls": {"enabled": true, "fingerprint": "firefox"}}},
    {"type": "direct", "tag": "direct"}],
  "route": {"rules": [{"ip_is_private": true, "outbound": "direct"}, {"rule_set": "ads", "action": "reject"}],
            "rule_set": [{"tag": "ads", "type": "remote", "format": "binary", "url": "https://rules.example/ads.srs",
                          "download_detour": "proxy"}],
            "final": "proxy", "auto_detect_interface": true},
  "experimental": {"cache_file": {"enabled": true}}
})");
}

// A Reality key as sing-box reads it: 32 bytes in base64's URL alphabet, without padding.
constexpr char kValidKey[] = "Z9fOfBluvvtOZTbPiXNElfWDn2Euqk2fMY9iewOiWSk";

// Builds an enabled Reality block around the key exactly as given, without looking at it, so that
// rows can pass malformed keys. A row that needs Reality switched off clears "enabled" afterwards.
Json reality(const char* publicKey) {
    return Json{{"enabled", true}, {"public_key", publicKey}, {"short_id", "0123abcd"}};
}

// GoogleTest constructs this fixture anew for each test, so each gets its own TestWorld. Rows
// looped over inside one test share that world, and must stop what they started before the next
// row begins.
class SingBoxStandIn : public ::testing::Test {
protected:
    // With the default name a second call overwrites the first configuration, so a process started
    // from the earlier one should have ended or have read it already.
    QString writeConfig(const Json& config, const QString& name = QStringLiteral("config.json")) {
        return writeText(QByteArray::fromStdString(indentedJson(config)), name);
    }
    // Takes raw bytes so that a test can also write text that is no valid JSON. The QFile closes
    // and flushes when this method returns, so the process started next reads the whole text. A
    // failed open is recorded as a test failure, but the path is still returned, because
    // ASSERT_TRUE cannot be used in a method that returns a value.
    QString writeText(const QByteArray& text, const QString& name) {
        const QString path = QDir(m_world.worldDir()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    // Blocks until the program ends or the limit passes, which suits check, version and runs that
    // are expected to fail. A run that stays up needs RunningSingBox instead.
    ProgramRun singBox(const QStringList& arguments, int limitMs = 10000) {
        return runProgram(m_world.singBoxPath(), arguments, limitMs);
    }

    // Outlives each RunningSingBox, since those are locals of the test body and the fixture is
    // destroyed after it. Their processes are therefore killed before the world goes away.
    TestWorld m_world{TestWorld::Options{.startEmulator = false}};
};

// A running `sing-box run`, read line by line from standard error.
class RunningSingBox {
public:
    // A failed start is not reported here. It shows up at the first waitForLine, which finds no
    // running process and returns false.
    RunningSingBox(const QString& program, const QString& config) {
        m_process.start(program, {QStringLiteral("run"), QStringLiteral("-c"), config});
        m_process.waitForStarted(5000);
    }
    // Some tests end with the process still running, and one behaviour ignores terminate, so this
    // uses kill. The wait lets QProcess see the exit before it is destroyed.
    ~RunningSingBox() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Reads standard error until a line contains the text, or the limit passes.
    bool waitForLine(const QString& text, int limitMs = 10000) {
        // The search covers everything read so far, not just new output. Text that has already
        // arrived is found at once, and text split across two reads is still matched. It is a
        // plain substring search, so a fragment such as "started at" is enough.
        QElapsedTimer clock;
        clock.start();
        while (!m_err.contains(text.toUtf8()) && clock.elapsed() < limitMs) {
            // Waiting in slices of 50 ms keeps the limit and the process state under regular
            // check. A false result can mean a quiet slice or an ended process, and the state
            // tells them apart. After an exit the remaining output is drained before the last
            // search, since the wanted line may have arrived together with the exit.
            if (!m_process.waitForReadyRead(50) && m_process.state() == QProcess::NotRunning) {
                m_err += m_process.readAllStandardError();
                return m_err.contains(text.toUtf8());
            }
            // Read whatever the wait returned while the process runs: waitForReadyRead watches the
            // current read channel, which is standard output by default, so its false says nothing
            // about standard error.
            m_err += m_process.readAllStandardError();
        }
        return m_err.contains(text.toUtf8());
    }
    // Collects the rest of standard error, so err() is complete once this returns true.
    // QProcess::waitForFinished also returns false for a process whose end it has already noticed,
    // so call this while the process still counts as running.
    bool waitForExit(int limitMs) {
        const bool exited = m_process.waitForFinished(limitMs);
        m_err += m_process.readAllStandardError();
        return exited;
    }
    QProcess& process() { return m_process; }
    const QByteArray& err() const { return m_err; }

private:
    QProcess m_process;
    // Only ever appended to, by waitForLine and waitForExit. Output that neither has collected yet
    // is not in it.
    QByteArray m_err;
};

// The Go version is matched only up to "go1.", and the platform and tags are looked for
// separately, so a different Go minor release does not break the test. The empty standard error
// shows that the answer goes to standard output alone.
TEST_F(SingBoxStandIn, VersionPrintsTheReleaseOnStandardOutput) {
    const ProgramRun run = singBox({QStringLiteral("version")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("sing-box version 1.13.2\n\nEnvironment: go1."));
    EXPECT_THAT(run.out.toStdString(), HasSubstr("windows/amd64\nTags: with_gvisor"));
    EXPECT_TRUE(run.err.isEmpty());
}

// One row of the table: an edit to the base configuration and the outcomes expected from it. A row
// with checkFatal set never reaches run, so its runFatal has no effect and is left at nullptr.
struct CheckCase {
    const char* name;
    // Edits the row's own copy of clientConfig() in place, before it is written to disk.
    std::function<void(Json&)> change;
    // The FATAL message of check ("{path}" stands for the configuration's path); nullptr: check
    // passes silently and run is tried as well.
    const char* checkFatal;
    // After a passing check: the FATAL message run ends with before the TUN line; nullptr: run
    // brings the tunnel up.
    const char* runFatal;
};

// Each row starts from an unedited clientConfig(), so their order does not matter. Indices in the
// messages count from zero after the row's own edit.
const CheckCase checkCases[] = {
    {"valid client configuration", [](Json&) {}, nullptr, nullptr},
    {"typo in a route rule", [](Json& c) { c["route"]["rules"][0]["outbund"] = "direct"; },
     "decode config at {path}: route.rules[0].outbund: json: unknown field \"outbund\"", nullptr},
    {"inbounds not a list", [](Json& c) { c["inbounds"] = Json::object(); },
     "decode config at {path}: inbounds: json: cannot unmarshal object into Go value of type "
     "[]option.Inbound",
     nullptr},
    {"old TUN address field", [](Json& c) { c["inbounds"][0]["inet4_address"] = "172.19.0.1/30"; },
     "initialize inbound[0]: legacy tun address fields are deprecated in sing-box 1.10.0 and "
     "removed in sing-box 1.12.0",
     nullptr},
    {"legacy inbound sniffing fields are read and ignored",
     [](Json& c) {
         // Unlike inet4_address in the row above, these three old inbound fields stop neither
         // check nor run. The domain_strategy here belongs to an inbound; on an outbound the same
         // name needs a deprecation switch.
         c["inbounds"][0]["sniff"] = true;
         c["inbounds"][0]["sniff_override_destination"] = true;
         c["inbounds"][0]["domain_strategy"] = "prefer_ipv4";
     },
     nullptr, nullptr},
    {"dns outbound",
     [](Json& c) {
         // Appended after the three base outbounds, hence outbounds[3] in the message.
         c["outbounds"].push_back(Json{{"type", "dns"}, {"tag", "dns-out"}});
     },
     "decode config at {path}: outbounds[3]: dns outbound is deprecated in sing-box 1.11.0 and "
     "removed in sing-box 1.13.0, use rule actions instead",
     nullptr},
    {"duplicate outbound tag", [](Json& c) { c["outbounds"][2]["tag"] = "FI-Reality"; },
     "decode config at {path}: duplicate outbound/endpoint tag: FI-Reality", nullptr},
    {"an untagged inbound is named by its index",
     [](Json& c) {
         // The TUN inbound is index 0, so this untagged one at index 1 goes by the name "1". The
         // next inbound carries "1" as its literal tag, and the two collide. The ports differ, so
         // the name is all they share.
         c["inbounds"].push_back(
             Json{{"type", "mixed"}, {"listen", "127.0.0.1"}, {"listen_port", 2080}});
         c["inbounds"].push_back(
             Json{{"type", "mixed"}, {"tag", "1"}, {"listen", "127.0.0.1"}, {"listen_port", 2081}});
     },
     "decode config at {path}: duplicate inbound tag: 1", nullptr},
    {"VLESS without server and uuid, port zero",
     [](Json& c) {
         // A missing server, a missing uuid and port 0 pass both check and run. The next two rows
         // show where the port is refused: 70000 is above the uint16 maximum of 65535, and "443"
         // is a string rather than a number.
         c["outbounds"][1].erase("server");
         c["outbounds"][1].erase("uuid");
         c["outbounds"][1]["server_port"] = 0;
     },
     nullptr, nullptr},
    {"VLESS port out of range", [](Json& c) { c["outbounds"][1]["server_port"] = 70000; },
     "decode config at {path}: outbounds[1].server_port: json: cannot unmarshal number 70000 "
     "into Go value of type uint16",
     nullptr},
    {"VLESS port as text", [](Json& c) { c["outbounds"][1]["server_port"] = "443"; },
     "decode config at {path}: outbounds[1].server_port: json: cannot unmarshal string into Go "
     "value of type uint16",
     nullptr},
    {"Reality with a key of 32 bytes",
     [](Json& c) { c["outbounds"][1]["tls"]["reality"] = reality(kValidKey); }, nullptr, nullptr},
    {"Reality key of 33 bytes",
     [](Json& c) {
         // 44 base64 characters without padding decode to 44 * 3 / 4 = 33 bytes. The text decodes
         // without error, so the message is about the key itself and not about base64.
         c["outbounds"][1]["tls"]["reality"] =
             reality("Zm9vYmFyYmF6cXV4cXV1eGNvcmdlZ3JhdWx0Z2FycGx5");
     },
     "initialize outbound[1]: invalid public_key", nullptr},
    {"Reality key in the standard alphabet with padding",
     [](Json& c) {
         // This is kValidKey with "=" added. The key fills 43 characters, offsets 0 to 42, so the
         // padding sits at offset 43, the one the message names.
         c["outbounds"][1]["tls"]["reality"] =
             reality("Z9fOfBluvvtOZTbPiXNElfWDn2Euqk2fMY9iewOiWSk=");
     },
     "initialize outbound[1]: decode public_key: illegal base64 data at input byte 43", nullptr},
    {"Reality key with a character outside the URL alphabet",
     [](Json& c) {
         // The "/" is at offset 35 and the "+" at offset 40. Only the first character that does
         // not fit is reported.
         c["outbounds"][1]["tls"]["reality"] =
             reality("Rqs4BjgtOzuAjmSZbB6fvg0drdZVLOjHJoE/6EOv+Fc");
     },
     "initialize outbound[1]: decode public_key: illegal base64 data at input byte 35", nullptr},
    {"Reality without uTLS",
     [](Json& c) {
         // The key is the valid one, so the disabled uTLS is the only thing left to refuse.
         c["outbounds"][1]["tls"]["reality"] = reality(kValidKey);
         c["outbounds"][1]["tls"]["utls"]["enabled"] = false;
     },
     "initialize outbound[1]: uTLS is required by reality client", nullptr},
    {"Reality switched off: its key is never read",
     [](Json& c) {
         // "?" is no base64 character and would end in a decode error if Reality were enabled.
         // Passing both check and run shows that the key is not looked at.
         c["outbounds"][1]["tls"]["reality"] = reality("?");
         c["outbounds"][1]["tls"]["reality"]["enabled"] = false;
     },
     nullptr, nullptr},
    {"unknown uTLS member", [](Json& c) { c["outbounds"][1]["tls"]["utls"]["client_hello"] = 1; },
     "decode config at {path}: outbounds[1].tls.utls.client_hello: json: unknown field "
     "\"client_hello\"",
     nullptr},
    {"unknown rule-set member", [](Json& c) { c["route"]["rule_set"][0]["detour"] = "proxy"; },
     "decode config at {path}: route.rule_set[0].detour: json: unknown field \"detour\"", nullptr},
    {"unknown rule-set type", [](Json& c) { c["route"]["rule_set"][0]["type"] = "http"; },
     "decode config at {path}: route.rule_set[0]: unknown rule-set type: http", nullptr},
    {"unknown cache file member",
     [](Json& c) { c["experimental"] = Json::parse(R"({"cache_file":{"store_dns":true}})"); },
     "decode config at {path}: experimental.cache_file.store_dns: json: unknown field "
     "\"store_dns\"",
     nullptr},
    {"route rule naming a missing outbound",
     [](Json& c) { c["route"]["rules"][0]["outbound"] = "bypass"; }, nullptr, nullptr},
    {"DNS rule naming a missing server", [](Json& c) { c["dns"]["rules"][0]["server"] = "remote"; },
     nullptr, nullptr},
    {"selector default that is no member",
     [](Json& c) { c["outbounds"][0]["default"] = "DE-Reality"; }, nullptr,
     "start service: start outbound/selector[proxy]: default outbound not found: DE-Reality"},
    {"selector member that does not exist",
     [](Json& c) { c["outbounds"][0]["outbounds"].push_back("NL-Reality"); }, nullptr,
     "start service: dependency[NL-Reality] not found for outbound[proxy]"},
    {"URL-test member that does not exist, reached through the selector",
     [](Json& c) {
         // The selector's only member becomes the URL-test group, and its default has to move
         // along, or it would name a non-member and bring in the error of an earlier row. The
         // message names outbound[auto], the group that lists the missing tag, and not the
         // selector that led there.
         c["outbounds"][0]["outbounds"] = Json::array({"auto"});
         c["outbounds"][0]["default"] = "auto";
         c["outbounds"].push_back(Json{{"type", "urltest"},
                                       {"tag", "auto"},
                                       {"outbounds", Json::array({"FI-Reality", "GONE-Reality"})}});
     },
     nullptr, "start service: dependency[GONE-Reality] not found for outbound[auto]"},
    {"detour that does not exist", [](Json& c) { c["outbounds"][1]["detour"] = "chain"; }, nullptr,
     "start service: dependency[chain] not found for outbound[FI-Reality]"},
    {"group that contains itself",
     [](Json& c) { c["outbounds"][0]["outbounds"].push_back("proxy"); }, nullptr,
     "start service: circular outbound dependency: proxy -> proxy"},
    {"route final naming a missing outbound", [](Json& c) { c["route"]["final"] = "nowhere"; },
     nullptr, "start service: default outbound not found: nowhere"},
    {"DNS final naming a missing server", [](Json& c) { c["dns"]["final"] = "remote"; }, nullptr,
     "start service: default DNS server not found: remote"},
};

// Compared byte for byte, including the terminal escapes that turn the level red and then reset
// it.
const QByteArray fatalPrefix = "\x1b[31mFATAL\x1b[0m[0000] ";

// check builds the service without starting it, so tags that must exist are found only by run.
TEST_F(SingBoxStandIn, CheckAndRunReportWhatSingBoxReports) {
    for (const CheckCase& row : checkCases) {
        SCOPED_TRACE(row.name);
        // A new copy for each row. The file is then written under the same name each time,
        // replacing the previous row's.
        Json config = clientConfig();
        row.change(config);
        const QString path = writeConfig(config);
        const ProgramRun check = singBox({QStringLiteral("check"), QStringLiteral("-c"), path});
        if (row.checkFatal) {
            EXPECT_EQ(check.exitCode, 1);
            // Compares the whole of standard error, so an extra line fails the row too. The path
            // is put in exactly as it was passed to -c. Messages without "{path}" come through the
            // replacement unchanged.
            EXPECT_EQ(check.err, fatalPrefix +
                                     QString::fromUtf8(row.checkFatal)
                                         .replace(QStringLiteral("{path}"), path)
                                         .toUtf8() +
                                     '\n');
            continue;
        }
        EXPECT_EQ(check.exitCode, 0);
        EXPECT_TRUE(check.err.isEmpty()) << check.err.toStdString();
        if (row.runFatal) {
            // This run is expected to end by itself, so it can be waited for directly. Exact
            // equality of standard error also shows that no TUN line was printed before the
            // failure.
            const ProgramRun run = singBox({QStringLiteral("run"), QStringLiteral("-c"), path});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, fatalPrefix + QByteArray(row.runFatal) + '\n');
            EXPECT_FALSE(m_world.interfaceUp(QStringLiteral("Brannox-TUN")));
        } else {
            RunningSingBox run(m_world.singBoxPath(), path);
            EXPECT_TRUE(run.waitForLine(QStringLiteral("sing-box started (")))
                << run.err().toStdString();
            // The process has to be gone before the next row, which overwrites the configuration
            // file and may assert that the interface is down.
            run.process().terminate();
            EXPECT_TRUE(run.waitForExit(5000));
        }
    }
}

TEST_F(SingBoxStandIn, CheckNamesTheRowAndColumnOfAJsonSyntaxError) {
    // The second row is `  "log": {,`. Counting from 1, the brace is column 10 and the stray comma
    // column 11, which is the position expected below.
    const QString path = writeText("{\n  \"log\": {,\n}", QStringLiteral("broken.json"));
    const ProgramRun run = singBox({QStringLiteral("check"), QStringLiteral("-c"), path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.err.toStdString(), HasSubstr("decode config at " + path.toStdString() +
                                                 ": invalid character ',' looking for beginning of "
                                                 "value: row 2, column 11"));
}

// Runs check with only this deprecation switch set (or none), the way the client's environment
// would carry it.
ProgramRun checkWithSwitch(const QString& singBox, const QString& path, const QString& variable,
                           const std::optional<QString>& value) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Switches set on the machine that runs the tests would otherwise reach the child process and
    // turn an expected refusal into a pass. keys() returns a separate list, so removing entries
    // does not disturb the loop.
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QLatin1String("ENABLE_DEPRECATED_"))) {
            environment.remove(name);
        }
    }
    // No value leaves the variable unset, while an empty string sets it to empty text. Callers use
    // both, and both must be refused.
    if (value) {
        environment.insert(variable, *value);
    }
    return runProgram(singBox, {QStringLiteral("check"), QStringLiteral("-c"), path}, 10000,
                      environment);
}

TEST_F(SingBoxStandIn, LegacyDnsServersNeedTheirDeprecationSwitch) {
    Json config = clientConfig();
    // An entry with "address" and no "type" is the legacy form. The tag stays "local", so the DNS
    // rule still names an existing server and only the form of the entry is under test.
    config["dns"]["servers"] = Json::array({Json{{"tag", "local"}, {"address", "local"}}});
    const QString path = writeConfig(config);
    const QString variable = QStringLiteral("ENABLE_DEPRECATED_LEGACY_DNS_SERVERS");

    const ProgramRun refused = checkWithSwitch(m_world.singBoxPath(), path, variable, {});
    EXPECT_EQ(refused.exitCode, 1);
    // Trimming drops the final newline, which would otherwise add an empty last element and make
    // the count 3. The size is asserted because the lines are indexed next.
    const QList<QByteArray> lines = refused.err.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0],
              "\x1b[31mERROR\x1b[0m[0000] legacy DNS servers is deprecated in sing-box "
              "1.12.0 and will be removed in sing-box 1.14.0, checkout documentation "
              "for migration: "
              "https://sing-box.sagernet.org/migration/#migrate-to-new-dns-server-formats");
    EXPECT_EQ(
        lines[1],
        "\x1b[31mFATAL\x1b[0m[0000] to continuing using this feature, set environment variable "
        "ENABLE_DEPRECATED_LEGACY_DNS_SERVERS=true");

    // Go's strconv.ParseBool decides what turns a switch on.
    for (const char* on : {"1", "t", "T", "TRUE", "true", "True"}) {
        // A switch lets the configuration pass but does not silence it: the same notice is printed
        // as WARN instead of ERROR, and the FATAL line is gone with the exit code at 0.
        const ProgramRun allowed =
            checkWithSwitch(m_world.singBoxPath(), path, variable, QString::fromLatin1(on));
        EXPECT_EQ(allowed.exitCode, 0) << on;
        EXPECT_TRUE(
            allowed.err.startsWith("\x1b[33mWARN\x1b[0m[0000] legacy DNS servers is deprecated"))
            << on;
    }
    // "0" and "false" parse as false. "yes", "on", "tRUE" and " true" are not spellings ParseBool
    // knows; mixed case and a leading space are not forgiven. Both kinds leave the feature
    // refused, as does the empty value.
    for (const char* off : {"", "0", "false", "yes", "on", "tRUE", " true"}) {
        EXPECT_EQ(checkWithSwitch(m_world.singBoxPath(), path, variable, QString::fromLatin1(off))
                      .exitCode,
                  1)
            << '"' << off << '"';
    }
}

TEST_F(SingBoxStandIn, DomainStrategyOnAnyOutboundNeedsTheFifthSwitch) {
    const QString variable = QStringLiteral("ENABLE_DEPRECATED_LEGACY_DOMAIN_STRATEGY_OPTIONS");
    // Index 1 is the VLESS node and index 2 is direct, so the option is tried on two outbound
    // types.
    for (const std::size_t outbound : {std::size_t{1}, std::size_t{2}}) { // a node, direct
        SCOPED_TRACE(outbound);
        Json config = clientConfig();
        config["outbounds"][outbound]["domain_strategy"] = "prefer_ipv4";
        const QString path = writeConfig(config);

        const ProgramRun refused = checkWithSwitch(m_world.singBoxPath(), path, variable, {});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err,
                  "\x1b[31mERROR\x1b[0m[0000] legacy domain strategy options is deprecated in "
                  "sing-box 1.12.0 and will be removed in sing-box 1.14.0, checkout documentation "
                  "for migration: "
                  "https://sing-box.sagernet.org/migration/#migrate-domain-strategy-options\n" +
                      fatalPrefix +
                      "to continuing using this feature, set environment variable "
                      "ENABLE_DEPRECATED_LEGACY_DOMAIN_STRATEGY_OPTIONS=true\n");

        const ProgramRun allowed =
            checkWithSwitch(m_world.singBoxPath(), path, variable, QStringLiteral("true"));
        EXPECT_EQ(allowed.exitCode, 0);
        EXPECT_TRUE(allowed.err.startsWith("\x1b[33mWARN\x1b[0m[0000] legacy domain strategy"));
    }
    // The default strategy is no legacy option.
    Json config = clientConfig();
    // Passes with no switch set: the empty last argument leaves the variable out of the
    // environment.
    config["outbounds"][2]["domain_strategy"] = "as_is";
    EXPECT_EQ(checkWithSwitch(m_world.singBoxPath(), writeConfig(config), variable, {}).exitCode,
              0);
}

TEST_F(SingBoxStandIn, RunBringsTheTunnelUpAndTakesItDownOnTerminate) {
    const QString path = writeConfig(clientConfig());
    RunningSingBox run(m_world.singBoxPath(), path);
    ASSERT_TRUE(run.waitForLine(QStringLiteral("sing-box started ("))) << run.err().toStdString();

    const QList<QByteArray> lines = run.err().trimmed().split('\n');
    ASSERT_GE(lines.size(), 2);
    // The TUN line must come directly before the service line, and the service line must be last.
    // Lines printed earlier are left open, which is why only a minimum count is asserted.
    EXPECT_EQ(lines[lines.size() - 2],
              "\x1b[36mINFO\x1b[0m[0000] inbound/tun[tun-in]: started at Brannox-TUN");
    EXPECT_TRUE(lines.last().startsWith("\x1b[36mINFO\x1b[0m[0000] sing-box started ("));
    // Asked in lower case although the configuration says Brannox-TUN, so this also requires the
    // lookup to ignore case.
    EXPECT_TRUE(m_world.interfaceUp(QStringLiteral("brannox-tun")));
    EXPECT_EQ(m_world.routes(QStringLiteral("Brannox-TUN")),
              (QStringList{QStringLiteral("172.27.255.0/30"), QStringLiteral("0.0.0.0/1"),
                           QStringLiteral("128.0.0.0/1")}));
    // route.final leads to the selector "proxy", whose default is this node.
    EXPECT_EQ(m_world.activeNode(), QStringLiteral("FI-Reality"));

    run.process().terminate();
    ASSERT_TRUE(run.waitForExit(5000));
    EXPECT_EQ(run.process().exitCode(), 0);
    // The earlier line list was taken before terminate, and waitForExit has collected the rest
    // since, so equal counts mean that nothing was added during shutdown.
    EXPECT_EQ(run.err().trimmed().split('\n').size(), lines.size())
        << "nothing printed on the way out";
    EXPECT_FALSE(m_world.interfaceUp(QStringLiteral("Brannox-TUN")));
    EXPECT_TRUE(m_world.activeNode().isEmpty());
}

// The router starts its rules after the inbounds: a rule-set that no route.rule_set entry
// defines passes the check and ends the run once the TUN has been announced.
TEST_F(SingBoxStandIn, RunEndsWhenARuleNamesAMissingRuleSet) {
    // The rule is appended after the two base rules, hence rule[2]. rule_set may be a list or a
    // single string. In the logical row "ads" is defined and "gone" is not, so the search must go
    // into the nested rules and past the first match, while the message still counts the outer
    // rule.
    const struct {
        const char* name;
        Json rule;
        const char* missing; // nullptr: runs
    } rows[] = {
        {"a defined rule-set", Json::parse(R"({"rule_set":["ads"],"outbound":"direct"})"), nullptr},
        {"a plain rule", Json::parse(R"({"rule_set":"geosite-ru","outbound":"direct"})"),
         "initialize rule[2]: rule-set not found: geosite-ru"},
        {"inside a logical rule",
         Json::parse(R"({"type":"logical","mode":"or","rules":[{"rule_set":["ads","gone"]}],
                         "outbound":"direct"})"),
         "initialize rule[2]: rule-set not found: gone"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Json config = clientConfig();
        config["route"]["rules"].push_back(row.rule);
        const QString path = writeConfig(config);
        EXPECT_EQ(singBox({QStringLiteral("check"), QStringLiteral("-c"), path}).exitCode, 0);
        RunningSingBox run(m_world.singBoxPath(), path);
        if (!row.missing) {
            EXPECT_TRUE(run.waitForLine(QStringLiteral("sing-box started (")))
                << run.err().toStdString();
            run.process().terminate();
            EXPECT_TRUE(run.waitForExit(5000));
            continue;
        }
        // Waits for the exit without waiting for a line first, which collects the full output in
        // one go. The process ends by itself here, so no terminate is needed.
        ASSERT_TRUE(run.waitForExit(10000));
        EXPECT_EQ(run.process().exitCode(), 1);
        const QList<QByteArray> lines = run.err().trimmed().split('\n');
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[lines.size() - 2],
                  "\x1b[36mINFO\x1b[0m[0000] inbound/tun[tun-in]: started at Brannox-TUN");
        EXPECT_EQ(lines.last(), fatalPrefix + "start service: " + row.missing);
        EXPECT_FALSE(run.err().contains("sing-box started"));
        // The TUN had been announced, so this checks that a failed start takes it down again,
        // unlike a crash, which leaves it in place.
        EXPECT_FALSE(m_world.interfaceUp(QStringLiteral("Brannox-TUN")));
    }
}

// sing-box names an untagged inbound or outbound by its index, in its log lines and wherever a
// group, a detour or route.final refers to it.
TEST_F(SingBoxStandIn, RunNamesUntaggedItemsByTheirIndex) {
    Json config = clientConfig();
    // Without its tag the TUN inbound becomes "0", and the VLESS node at index 1 becomes "1". The
    // selector's list and default must change too, because no outbound is called FI-Reality any
    // more.
    config["inbounds"][0].erase("tag");
    config["outbounds"][1].erase("tag");
    config["outbounds"][0]["outbounds"] = Json::array({"1"});
    config["outbounds"][0]["default"] = "1";
    RunningSingBox run(m_world.singBoxPath(), writeConfig(config));
    ASSERT_TRUE(run.waitForLine(QStringLiteral("sing-box started ("))) << run.err().toStdString();
    EXPECT_TRUE(run.err().contains("inbound/tun[0]: started at Brannox-TUN"));
    EXPECT_EQ(m_world.activeNode(), QStringLiteral("1"));
    run.process().terminate();
    EXPECT_TRUE(run.waitForExit(5000));
}

TEST_F(SingBoxStandIn, RunPrefixesBuildErrorsWithCreateService) {
    Json config = clientConfig();
    // Check reports this kind of legacy address as "initialize inbound[0]: ..." directly. Run puts
    // "create service: " in front of the same text, and it fails before the interface comes up.
    config["inbounds"][0]["inet6_address"] = Json::array({"fdfe:dcba:9876::1/126"});
    const ProgramRun run =
        singBox({QStringLiteral("run"), QStringLiteral("-c"), writeConfig(config)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, fatalPrefix + "create service: initialize inbound[0]: legacy tun address "
                                     "fields are deprecated in sing-box 1.10.0 and removed in "
                                     "sing-box 1.12.0\n");
    EXPECT_FALSE(m_world.interfaceUp(QStringLiteral("Brannox-TUN")));
}

TEST_F(SingBoxStandIn, ExitBeforeTunEndsWithTheGivenCodeAndLastLine) {
    // The first word picks the command and the second the behaviour. Then comes the exit code,
    // here 1, and the remaining text is printed as the last line.
    m_world.queueSingBoxBehaviour(QStringLiteral(
        "run exit-before-tun 1 FATAL[0015] start service: start inbound/tun[tun-in]: configure tun "
        "interface: The device is not ready for use."));
    const ProgramRun run =
        singBox({QStringLiteral("run"), QStringLiteral("-c"), writeConfig(clientConfig())});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        run.err.trimmed().endsWith("FATAL[0015] start service: start inbound/tun[tun-in]: "
                                   "configure tun interface: The device is not ready for use."));
    EXPECT_FALSE(run.err.contains("inbound/tun[tun-in]: started at"));
    EXPECT_FALSE(m_world.interfaceUp(QStringLiteral("Brannox-TUN")));
}

TEST_F(SingBoxStandIn, ReadyWithoutTunLineBringsTheInterfaceUpSilently) {
    m_world.queueSingBoxBehaviour(QStringLiteral("run ready-without-tun-line"));
    RunningSingBox run(m_world.singBoxPath(), writeConfig(clientConfig()));
    // The line is meant to stay away, so this normally takes the full 700 ms. That is also the
    // time the process has to bring up the interface and routes checked next.
    EXPECT_FALSE(run.waitForLine(QStringLiteral("started at"), 700));
    EXPECT_TRUE(m_world.interfaceUp(QStringLiteral("Brannox-TUN")));
    EXPECT_FALSE(m_world.routes(QStringLiteral("Brannox-TUN")).isEmpty());
}

TEST_F(SingBoxStandIn, TunLineWithoutServiceLineKeepsRunning) {
    m_world.queueSingBoxBehaviour(QStringLiteral("run no-service-line"));
    RunningSingBox run(m_world.singBoxPath(), writeConfig(clientConfig()));
    ASSERT_TRUE(run.waitForLine(QStringLiteral("started at Brannox-TUN")));
    EXPECT_FALSE(run.waitForLine(QStringLiteral("sing-box started"), 500));
    // Needed because waitForLine also returns false when the process has ended; only the state
    // shows that it is still running without the service line.
    EXPECT_EQ(run.process().state(), QProcess::Running);
}

TEST_F(SingBoxStandIn, CrashLeavesTheAdapterAndItsRoutesBehind) {
    m_world.queueSingBoxBehaviour(QStringLiteral("run crash-after 300"));
    RunningSingBox run(m_world.singBoxPath(), writeConfig(clientConfig()));
    ASSERT_TRUE(run.waitForLine(QStringLiteral("sing-box started")));
    // The crash comes after the service line, so the tunnel was fully up when the process ended
    // with code 2.
    ASSERT_TRUE(run.waitForExit(5000));
    EXPECT_EQ(run.process().exitCode(), 2);
    EXPECT_TRUE(m_world.interfaceUp(QStringLiteral("Brannox-TUN")));
    // The same number of routes as a healthy run sets up, so none was removed. After an orderly
    // terminate the interface is down instead.
    EXPECT_EQ(m_world.routes(QStringLiteral("Brannox-TUN")).size(), 3);
    EXPECT_TRUE(m_world.activeNode().isEmpty()) << "a dead owner's tunnel carries nothing";
}

TEST_F(SingBoxStandIn, IgnoringTerminateNeedsTheForcedKill) {
    m_world.queueSingBoxBehaviour(QStringLiteral("run ignore-sigterm"));
    RunningSingBox run(m_world.singBoxPath(), writeConfig(clientConfig()));
    ASSERT_TRUE(run.waitForLine(QStringLiteral("sing-box started")));
    run.process().terminate();
    EXPECT_FALSE(run.waitForExit(500));
    // The process has just outlived terminate for 500 ms. /F forces the end and /T includes child
    // processes. The id must be read while the process is running, since QProcess reports 0
    // afterwards.
    const ProgramRun kill =
        runProgram(QStringLiteral("taskkill"),
                   {QStringLiteral("/PID"), QString::number(run.process().processId()),
                    QStringLiteral("/T"), QStringLiteral("/F")});
    EXPECT_EQ(kill.exitCode, 0);
    EXPECT_TRUE(run.waitForExit(5000));
}

TEST_F(SingBoxStandIn, CheckBehavioursAreConsumedByCheckOnly) {
    // The run entry is queued first on purpose: check has to pass over it and take the first entry
    // of its own, leaving the order of the others unchanged.
    m_world.queueSingBoxBehaviour(QStringLiteral("run exit-after-tun 3"));
    m_world.queueSingBoxBehaviour(QStringLiteral("check fail 5000"));
    m_world.queueSingBoxBehaviour(QStringLiteral("check hang"));
    const QString path = writeConfig(clientConfig());

    const ProgramRun failed = singBox({QStringLiteral("check"), QStringLiteral("-c"), path});
    EXPECT_EQ(failed.exitCode, 1);
    // The number in "check fail 5000" is the length of standard error in bytes.
    EXPECT_EQ(failed.err.size(), 5000);
    EXPECT_EQ(m_world.pendingSingBoxBehaviours(),
              (QStringList{QStringLiteral("run exit-after-tun 3"), QStringLiteral("check hang")}));

    // Takes the "check hang" entry, so only the limit of 400 ms ends the wait, and finished is
    // false.
    const ProgramRun hung = singBox({QStringLiteral("check"), QStringLiteral("-c"), path}, 400);
    EXPECT_FALSE(hung.finished);

    // The run entry is still waiting after two checks. It prints the TUN line, ends with code 3
    // and leaves no interface behind.
    const ProgramRun exited = singBox({QStringLiteral("run"), QStringLiteral("-c"), path});
    EXPECT_EQ(exited.exitCode, 3);
    EXPECT_THAT(exited.err.toStdString(), HasSubstr("started at Brannox-TUN"));
    EXPECT_FALSE(m_world.interfaceUp(QStringLiteral("Brannox-TUN")));
    // Also shows that the hanging check used up its entry although it never finished by itself.
    EXPECT_TRUE(m_world.pendingSingBoxBehaviours().isEmpty());
}

TEST_F(SingBoxStandIn, UnknownBehaviourFailsLoudly) {
    // The misspelling is intended. Exit code 70 is one that no other test here expects, so a
    // mistyped behaviour cannot pass for an injected failure, and the message quotes the name as
    // it was queued.
    m_world.queueSingBoxBehaviour(QStringLiteral("run exit-befor-tun 1"));
    const ProgramRun run =
        singBox({QStringLiteral("run"), QStringLiteral("-c"), writeConfig(clientConfig())});
    EXPECT_EQ(run.exitCode, 70);
    EXPECT_THAT(run.err.toStdString(),
                HasSubstr("unknown sing-box run behaviour \"exit-befor-tun\""));
}

} // namespace
} // namespace brannox::world
