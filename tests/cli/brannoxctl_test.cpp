/*
 * Runs the built brannoxctl as a separate process and checks the exit code, standard output and
 * standard error of its prepare, catalog, redact, help and version forms. Input comes from the
 * shared fixtures or is written to a temporary directory, then goes in as a file argument or
 * through standard input. The brannoxctl() helper blocks until the process has ended and returns
 * what it produced. The tests hold it to one scheme: 0 for success, 1 for input it cannot use, 2
 * for a wrong command line, with standard output empty for both kinds of failure.
 */
#include "common/json.h"
#include "updates/installed_version.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brannox {
namespace {

// Output is kept as raw bytes because the redact tests compare text that is not valid UTF-8, and
// decoding it to QString would replace those bytes. The starting exit code of -1 is none of the
// codes the tests expect.
struct CtlRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The checks in here are EXPECT and not ASSERT, since ASSERT returns without a value and cannot be
// used in a function that returns one.
CtlRun brannoxctl(const QStringList& args, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(BRANNOXCTL_PATH), args);
    EXPECT_TRUE(process.waitForStarted(10000));
    process.write(input);
    // Gives the child its end of input once the queued bytes are written. Without it, a command
    // that reads standard input to the end would wait until the limit below runs out.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    // exitCode() has a meaning only after a normal exit, so a crash is reported here first.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QString fixturePath(const char* name) {
    return QStringLiteral(BRANNOX_VPN_CONFIG_FIXTURES "/") + QLatin1String(name);
}

// When the file cannot be opened, the failure is recorded and an empty array comes back, so the
// caller's comparison goes on.
QByteArray readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

class BrannoxctlTest : public ::testing::Test {
protected:
    // Opening for writing truncates, so a name can be used again within a test, as the catalog
    // rows do. The QFile is destroyed on return, which flushes and closes it before the child
    // process reads the path.
    QString writeFile(const char* name, const QByteArray& content) {
        const QString path = m_dir.filePath(QLatin1String(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Belongs to a single test and is deleted with its contents when the fixture goes.
    QTemporaryDir m_dir;
};

TEST_F(BrannoxctlTest, PrepareWritesTheCandidatesTheClientWouldRun) {
    const CtlRun run = brannoxctl({QStringLiteral("prepare"), fixturePath("subscription.json")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, QByteArray());
    const Json list = Json::parse(run.out.toStdString());
    // ASSERT, because the loop below indexes three entries.
    ASSERT_EQ(list.size(), 3u);
    // Written one candidate at a time, the same bytes as the whole list written at once.
    EXPECT_EQ(run.out, QByteArray::fromStdString(indentedJson(list) + '\n'));
    const char* tags[] = {"DE-Reality", "FI-Reality", "SW-Reality"};
    for (std::size_t i = 0; i < 3; ++i) {
        const Json& candidate = list[i];
        // Collected in the order the object yields them, which makes key order part of the
        // contract. Sorted keys would start with configJson and fail.
        std::vector<std::string> keys;
        for (auto it = candidate.begin(); it != candidate.end(); ++it) {
            keys.push_back(it.key());
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"tag", "server", "serverPort", "configJson"}));
        EXPECT_EQ(candidate["tag"], tags[i]);
        // A port written as a string, such as "443", or as 443.0 fails here.
        EXPECT_TRUE(candidate["serverPort"].is_number_integer());
        const QByteArray golden =
            readFile(fixturePath("expected_") + QLatin1String(tags[i]) + QLatin1String(".json"));
        // The golden files end with a newline and the embedded config text does not, so one is
        // added before comparing bytes.
        EXPECT_EQ(QByteArray::fromStdString(candidate["configJson"].get<std::string>()) + '\n',
                  golden);
    }
}

TEST_F(BrannoxctlTest, PrepareReadsStandardInputForADash) {
    const QByteArray subscription = readFile(fixturePath("subscription.json"));
    const CtlRun fromFile =
        brannoxctl({QStringLiteral("prepare"), fixturePath("subscription.json")});
    const CtlRun fromInput =
        brannoxctl({QStringLiteral("prepare"), QStringLiteral("-")}, subscription);
    EXPECT_EQ(fromInput.exitCode, 0);
    // The source of the text must not show in the result, so both runs have to give identical
    // bytes.
    EXPECT_EQ(fromInput.out, fromFile.out);
}

TEST_F(BrannoxctlTest, PrepareWithACatalogKeepsOnlyItsNodes) {
    const struct {
        const char* name;
        const char* catalog;
        // Expected in the order of the subscription and with its spelling. The first row lists
        // sw-reality before DE-Reality, yet the result is DE-Reality, SW-Reality, so names match
        // regardless of case and the catalog does not decide the order.
        std::vector<std::string> tags;
    } rows[] = {
        {"API answer",
         R"({"ok":true,"servers":[{"name":"sw-reality","title":"t"},{"name":"DE-Reality","title":"t"}]})",
         {"DE-Reality", "SW-Reality"}},
        {"cache",
         R"({"servers":[{"code":"FI-Reality","country_code":"FI","name":"FI-Reality","title":"t","detail":"d","view_position":0,"active":true}],"catalog_revision":"","generated_at":""})",
         {"FI-Reality"}},
        {"no common node", R"({"servers":[{"name":"PL-Reality","title":"t"}]})", {}},
    };
    for (const auto& row : rows) {
        const QString catalog = writeFile("catalog.json", row.catalog);
        const CtlRun run = brannoxctl({QStringLiteral("prepare"), fixturePath("subscription.json"),
                                       QStringLiteral("--catalog"), catalog});
        EXPECT_EQ(run.exitCode, 0) << row.name;
        std::vector<std::string> tags;
        // Json::parse throws on empty text, so a catalog without a common node still has to
        // produce valid JSON. For that row the loop adds no tags and the exit code stays 0.
        for (const Json& candidate : Json::parse(run.out.toStdString())) {
            tags.push_back(candidate["tag"]);
        }
        EXPECT_EQ(tags, row.tags) << row.name;
    }
}

TEST_F(BrannoxctlTest, FailuresGoToStandardErrorWithExitOneAndNothingElse) {
    const QString goodSubscription = fixturePath("subscription.json");
    // Used twice below, once as the subscription and once as the catalog, so both readers have to
    // reject it.
    const QString notJson = writeFile("not.json", "vless://secret@host:443");
    // This is valid JSON, so it gets past the parser and has to be refused by the later step that
    // walks the route rules.
    const QString nullRule = writeFile(
        "null.json",
        R"({"outbounds":[{"type":"vless","tag":"a","server":"h","server_port":1}],"route":{"rules":[null]}})");
    const QString noServers = writeFile("noservers.json", R"({"ok":true})");
    // The reader's error names the place, never the text: here a UUID without its end quote.
    const QString cutShort =
        writeFile("cut.json", R"({"outbounds":[{"type":"vless","uuid":"6f1b2c3d-0752-40b4-affe)");
    const QString missing = m_dir.filePath(QStringLiteral("missing.json"));
    const struct {
        const char* name;
        QStringList args;
        // Only a part of the message, except that the cut-short row pins the exact place. That
        // text is 61 bytes long, 38 up to the value's opening quote and 23 of the value, so its
        // end is offset 61 counted from 0 and column 62 counted from 1.
        const char* reason;
    } rows[] = {
        {"subscription not JSON", {QStringLiteral("prepare"), notJson}, "parse error"},
        {"subscription cut short",
         {QStringLiteral("prepare"), cutShort},
         "parse error at line 1, column 62: syntax error while parsing value - invalid string: "
         "missing closing quote (byte offset 61)"},
        {"null route rule", {QStringLiteral("prepare"), nullRule}, "rules hold null"},
        {"missing file", {QStringLiteral("prepare"), missing}, "cannot read"},
        {"catalog not JSON",
         {QStringLiteral("prepare"), goodSubscription, QStringLiteral("--catalog"), notJson},
         "parse error"},
        {"catalog without servers",
         {QStringLiteral("prepare"), goodSubscription, QStringLiteral("--catalog"), noServers},
         "server catalog has no servers array"},
        {"catalog command on a list",
         {QStringLiteral("catalog"), writeFile("list.json", "[]")},
         "invalid cached server catalog"},
    };
    for (const auto& row : rows) {
        const CtlRun run = brannoxctl(row.args);
        EXPECT_EQ(run.exitCode, 1) << row.name;
        // A script that pipes the output must not take half a result for a whole one.
        EXPECT_EQ(run.out, QByteArray()) << row.name;
        EXPECT_TRUE(run.err.startsWith("brannoxctl: ")) << row.name << ": " << run.err.data();
        EXPECT_TRUE(run.err.contains(row.reason)) << row.name << ": " << run.err.data();
        // These are the first characters of the cut-short value, so quoting even its beginning in
        // an error would fail.
        EXPECT_FALSE(run.err.contains("6f1b")) << row.name << ": " << run.err.data();
    }
}

TEST_F(BrannoxctlTest, CatalogPrintsTheCacheText) {
    // Shows how gaps are filled: code "de" gives country_code "DE", the missing detail takes the
    // name, view_position "2" becomes the number 2, active becomes true and " r9 " loses its
    // spaces. The nl-1 entry does not appear in the output.
    const QString catalog = writeFile(
        "catalog.json",
        R"({"ok":true,"servers":[{"code":"de","name":"DE-Reality","title":"Германия","view_position":"2"},{"name":"nl-1","title":"t"}],"catalog_revision":" r9 "})");
    const CtlRun run = brannoxctl({QStringLiteral("catalog"), catalog});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, QByteArray());
    EXPECT_EQ(
        QString::fromUtf8(run.out),
        QString::fromUtf8(
            R"({"servers":[{"code":"de","country_code":"DE","name":"DE-Reality","title":"Германия","detail":"DE-Reality","view_position":2,"active":true}],"catalog_revision":"r9","generated_at":""})"
            "\n"));
}

TEST_F(BrannoxctlTest, RedactCopiesLinesWithSecretsRemovedKeepingLineEnds) {
    // Covers CRLF, LF, an empty line and a last line without an end. A tool that put a newline
    // after each line would add one at the end and fail.
    const QByteArray input = "plain line\r\n"
                             "GET https://sub.example.net/sub/AbCdEf123?x=1\n"
                             "\n"
                             "device 123e4567-e89b-42d3-a456-426614174000 last";
    const CtlRun run = brannoxctl({QStringLiteral("redact")}, input);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QByteArray("plain line\r\n"
                                  "GET https://sub.example.net/sub/[redacted]?x=1\n"
                                  "\n"
                                  "device [uuid-redacted] last"));
}

// Only secrets change: NUL bytes, bytes that are not UTF-8 (also next to a secret) and the
// number of lines come out as they went in.
TEST_F(BrannoxctlTest, RedactKeepsEveryByteItDoesNotRedact) {
    // The length is given because a plain C string would stop at the NUL: 20 bytes here, and 27 in
    // the expected text, where ten characters replace three. The literal is split after \xff
    // because a hex escape would otherwise take in the letters "cd" as well.
    const QByteArray input = QByteArray("nul\0byte Bearer abc\n", 20) +
                             "latin-1 caf\xe9 token=ab\xff"
                             "cd&x=1\r\n"
                             "\xff\xfe raw \xc3 end\n"
                             "private use \xf4\x8f\xbf\xbf kept\n"
                             "\n\r\n"
                             "last without end \xe2\x82";
    const CtlRun run = brannoxctl({QStringLiteral("redact")}, input);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QByteArray("nul\0byte Bearer [redacted]\n", 27) +
                           "latin-1 caf\xe9 token=[redacted]&x=1\r\n"
                           "\xff\xfe raw \xc3 end\n"
                           "private use \xf4\x8f\xbf\xbf kept\n"
                           "\n\r\n"
                           "last without end \xe2\x82");
}

TEST_F(BrannoxctlTest, HelpAndVersion) {
    // Help that was asked for goes to standard output with 0, while the usage errors below write
    // to standard error.
    const CtlRun help = brannoxctl({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* part :
         {"Usage: brannoxctl", "prepare SUBSCRIPTION_FILE [--catalog CATALOG_FILE]",
          "catalog CATALOG_FILE", "redact", "--version"}) {
        EXPECT_TRUE(help.out.contains(part)) << part;
    }
    const CtlRun version = brannoxctl({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    // The expected text comes from the same function the client code offers, so a new version
    // number needs no change here.
    EXPECT_EQ(version.out, "brannoxctl " + installedAppVersion().display().toUtf8() + '\n');
}

TEST_F(BrannoxctlTest, WrongUsageExitsTwo) {
    const QString file = fixturePath("subscription.json");
    // The first row is a call without arguments. The row with two dashes is refused because
    // standard input can be read only once, so it cannot serve as both subscription and catalog.
    const QStringList rows[] = {
        {},
        {QStringLiteral("frobnicate")},
        {QStringLiteral("prepare")},
        {QStringLiteral("prepare"), file, file},
        {QStringLiteral("prepare"), file, QStringLiteral("--catalog")},
        {QStringLiteral("prepare"), file, QStringLiteral("--verbose")},
        {QStringLiteral("prepare"), QStringLiteral("-"), QStringLiteral("--catalog"),
         QStringLiteral("-")},
        {QStringLiteral("catalog")},
        {QStringLiteral("redact"), file},
    };
    for (const auto& args : rows) {
        const CtlRun run = brannoxctl(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.out, QByteArray());
        // The message has to point the user to the help text.
        EXPECT_TRUE(run.err.contains("--help"));
    }
}

} // namespace
} // namespace brannox
