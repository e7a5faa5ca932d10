/*
 * Gives a test its own world: a temporary folder, an environment that points to it and, if asked,
 * a running emulator. Most setters only write files or state under that folder, and the getters
 * read them back anew on each call; setNodeReachable instead sends a request to the emulator. The
 * environment belongs to the whole process, so worlds that overlap must be destroyed in reverse
 * order to restore the right values.
 */
#include "test_world.h"

#include "world/behaviour_queue.h"
#include "world/file_registry.h"
#include "world/tool_knobs.h"
#include "world/world_files.h"
#include "world/world_setup.h"
#include "world/world_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <stdexcept>

namespace brannox::world {

namespace {

// Keeps an unset variable apart from an empty one, so that restoreEnvironment can unset it again.
std::optional<QByteArray> environmentValue(const char* name) {
    return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
}

void restoreEnvironment(const char* name, const std::optional<QByteArray>& value) {
    if (value) {
        qputenv(name, *value);
    } else {
        qunsetenv(name);
    }
}

// A value that is missing or not an array gives an empty list.
QStringList toStringList(const QJsonValue& value) {
    QStringList result;
    for (const QJsonValue& item : value.toArray()) {
        result.append(item.toString());
    }
    return result;
}

} // namespace

TestWorld::TestWorld() : TestWorld(Options{}) {}

TestWorld::TestWorld(Options options)
    : m_dir(std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                            QStringLiteral("/brannox-world-XXXXXX"))) {
    // Nothing in the environment has changed yet, so this throw has nothing to put back.
    if (!m_dir->isValid()) {
        throw std::runtime_error("test world: cannot create the world folder");
    }
    initialiseWorld(worldDir());
    linkWorldTools(worldDir(), QStringLiteral(BRANNOX_WORLD_TOOLS_DIR));
    // Both values must be saved before the qputenv calls below replace them.
    m_savedPath = environmentValue("PATH");
    m_savedWorldDir = environmentValue(kWorldDirVariable);
    qputenv(kWorldDirVariable, QFile::encodeName(worldDir()));
    // The tools folder comes first so that its programs are found before the system's. If PATH was
    // unset, no colon is added, because an empty PATH entry means the current directory.
    qputenv("PATH",
            QFile::encodeName(toolsDir()) + (m_savedPath ? ":" + *m_savedPath : QByteArray()));
    if (options.startEmulator) {
        try {
            _startEmulator();
        } catch (...) {
            // No destructor runs for a half-built world: put the environment back here.
            m_emulator.reset();
            restoreEnvironment("PATH", m_savedPath);
            restoreEnvironment(kWorldDirVariable, m_savedWorldDir);
            throw;
        }
    }
}

// Processes stop first, while their folder still exists. The folder itself goes last, when m_dir
// is destroyed after this body.
TestWorld::~TestWorld() {
    _stopOwnProcesses();
    restoreEnvironment("PATH", m_savedPath);
    restoreEnvironment(kWorldDirVariable, m_savedWorldDir);
}

QString TestWorld::worldDir() const {
    return m_dir->path();
}

QString TestWorld::toolsDir() const {
    return WorldPaths(worldDir()).toolsDir();
}

// The list holds one canonical name per line. The name is removed before it may be added, so
// repeated calls do not duplicate it. An empty list is written as a lone newline, which reads back
// as no entries. Relinking follows the write so that it can see the new list.
void TestWorld::setToolAbsent(const QString& tool, bool absent) {
    const WorldPaths paths(worldDir());
    const QString key = canonicalToolName(tool);
    QStringList listed =
        QString::fromUtf8(readWholeFile(paths.absentToolsFile()).value_or(QByteArray()))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    listed.removeAll(key);
    if (absent) {
        listed.append(key);
    }
    writeFileAtomically(paths.absentToolsFile(), listed.join(QLatin1Char('\n')).toUtf8() + '\n');
    linkWorldTools(worldDir(), QStringLiteral(BRANNOX_WORLD_TOOLS_DIR));
}

QString TestWorld::singBoxPath() const {
    return QStringLiteral(BRANNOX_WORLD_SING_BOX);
}

QString TestWorld::shellDir() const {
    return WorldPaths(worldDir()).shellDir();
}

QString TestWorld::emulatorProgram() {
    return QStringLiteral(BRANNOX_WORLD_EMULATOR);
}

// An absolute path is returned even if no such file exists. A relative name that exists from the
// current directory wins over the fixtures folder.
QString TestWorld::fixturePath(const QString& fixtureFileName) {
    if (QFileInfo(fixtureFileName).isAbsolute() || QFileInfo::exists(fixtureFileName)) {
        return fixtureFileName;
    }
    return QStringLiteral(BRANNOX_WORLD_FIXTURES_DIR "/") + fixtureFileName;
}

QString TestWorld::installSingBox(const QString& appDir) const {
    return installSingBox(appDir, QLatin1String(kSingBoxAssetPath));
}

// Any old file at the target is removed first because QFile::link does not overwrite. The result
// is a link, so the program itself is shared and must not be changed through it.
QString TestWorld::installSingBox(const QString& appDir, const QString& relativePath) const {
    const QString target = QDir(appDir).filePath(relativePath);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    if (!QFile::link(singBoxPath(), target)) {
        throw std::runtime_error("test world: cannot link sing-box.exe into " +
                                 target.toStdString());
    }
    return target;
}

void TestWorld::setAdmin(bool admin) {
    WorldState(worldDir()).setAdmin(admin);
}

void TestWorld::setOpenNetwork(bool open) {
    WorldState(worldDir()).setOpenNetwork(open);
}

// An empty name removes the base file. A fixture that cannot be read throws before anything is
// written, so the earlier adapters stay.
void TestWorld::setForeignAdapters(const QString& fixtureFileName) {
    const WorldPaths paths(worldDir());
    if (fixtureFileName.isEmpty()) {
        removeFile(paths.ipconfigBaseFile());
        return;
    }
    const auto content = readWholeFile(fixturePath(fixtureFileName));
    if (!content) {
        throw std::runtime_error("test world: no ipconfig fixture " +
                                 fixtureFileName.toStdString());
    }
    writeFileAtomically(paths.ipconfigBaseFile(), *content);
}

// Reads the knobs, changes one and writes them all back, so a hang or failure set earlier stays in
// force. The other knob setters work the same way.
void TestWorld::setToolDelay(const QString& tool, int ms) {
    const WorldPaths paths(worldDir());
    ToolKnobs knobs = readToolKnobs(paths, canonicalToolName(tool));
    knobs.delayMs = ms;
    writeToolKnobs(paths, canonicalToolName(tool), knobs);
}

void TestWorld::setToolHang(const QString& tool, bool hang) {
    const WorldPaths paths(worldDir());
    ToolKnobs knobs = readToolKnobs(paths, canonicalToolName(tool));
    knobs.hang = hang;
    // Replaces the 1 that an earlier setToolHangOnce may have left.
    knobs.hangTimes = -1;
    writeToolKnobs(paths, canonicalToolName(tool), knobs);
}

void TestWorld::setToolHangOnce(const QString& tool) {
    const WorldPaths paths(worldDir());
    ToolKnobs knobs = readToolKnobs(paths, canonicalToolName(tool));
    knobs.hang = true;
    knobs.hangTimes = 1;
    writeToolKnobs(paths, canonicalToolName(tool), knobs);
}

// Replaces an earlier failure as a whole, including its output and its once flag, but keeps delay
// and hang.
void TestWorld::setToolFailure(const QString& tool, int exitCode, const QString& output,
                               bool once) {
    const WorldPaths paths(worldDir());
    ToolKnobs knobs = readToolKnobs(paths, canonicalToolName(tool));
    knobs.failure = ToolFailure{exitCode, output, false, once};
    writeToolKnobs(paths, canonicalToolName(tool), knobs);
}

// Delay, hang and failure share one file, so they are all cleared together.
void TestWorld::clearToolKnobs(const QString& tool) {
    removeFile(WorldPaths(worldDir()).toolKnobFile(canonicalToolName(tool)));
}

void TestWorld::queueSingBoxBehaviour(const QString& line) {
    appendBehaviour(WorldPaths(worldDir()), line);
}

QStringList TestWorld::pendingSingBoxBehaviours() const {
    return pendingBehaviours(WorldPaths(worldDir()));
}

// Without a guid the value is removed, not set to empty text, so a reader meets a missing value.
void TestWorld::setMachineGuid(const std::optional<QString>& guid) {
    FileRegistry registry{WorldPaths(worldDir())};
    if (guid) {
        registry.setValue(QLatin1String(kMachineGuidKey), QLatin1String(kMachineGuidName),
                          RegistryValue{QStringLiteral("REG_SZ"), *guid});
    } else {
        registry.removeValue(QLatin1String(kMachineGuidKey), QLatin1String(kMachineGuidName));
    }
}

// Returns the data without its registry type. No result means the value is absent, while an empty
// string is a value that exists.
std::optional<QString> TestWorld::registryValue(const QString& key, const QString& name) const {
    const auto value = FileRegistry{WorldPaths(worldDir())}.value(key, name);
    return value ? std::optional(value->data) : std::nullopt;
}

// Only changes the world state and sends the emulator nothing, so it also works in a world started
// without one.
void TestWorld::markNodeDead(const QString& tag, bool dead) {
    WorldState(worldDir()).setNodeDead(tag, dead);
}

void TestWorld::setNodeReachable(const QString& tag, bool reachable) {
    // A plain blocking exchange: no event loop runs here, so the test's coroutines are not
    // disturbed.
    const QUrl control(m_urls.control);
    const QByteArray body = reachable ? "{\"reachable\":true}" : "{\"reachable\":false}";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(control.port()));
    if (!socket.waitForConnected(5000)) {
        throw std::runtime_error("test world: the emulator's control endpoint does not answer");
    }
    // The tag is percent-encoded to stay one path segment. Content-Length is taken from the body
    // because the two bodies differ: 18 bytes for true, 19 for false.
    socket.write(
        "POST /control/node/" + QUrl::toPercentEncoding(tag) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
        "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body);
    QByteArray answer;
    // The status line may arrive in pieces, so reading goes on until its line end. Each wait has
    // its own limit of five seconds; a timeout or a closed connection ends the loop with what has
    // come so far.
    while (!answer.contains("\r\n") && socket.waitForReadyRead(5000)) {
        answer += socket.readAll();
    }
    // Silence and every status other than 200 end in the same exception.
    if (!answer.startsWith("HTTP/1.1 200")) {
        throw std::runtime_error("test world: no node " + tag.toStdString());
    }
}

bool TestWorld::interfaceUp(const QString& alias) const {
    return WorldState(worldDir()).findInterface(alias).has_value();
}

// An unknown interface and one without routes both give an empty list; interfaceUp tells them
// apart.
QStringList TestWorld::routes(const QString& alias) const {
    QStringList result;
    if (const auto tun = WorldState(worldDir()).findInterface(alias)) {
        for (const EmulatedRoute& route : tun->routes) {
            result.append(route.destinationPrefix);
        }
    }
    return result;
}

QString TestWorld::activeNode() const {
    return WorldState(worldDir()).activeTunnelNode();
}

// Starts the emulator and blocks until it has printed its addresses. It throws on failure and
// leaves the clean-up to the constructor, which also restores the environment.
void TestWorld::_startEmulator() {
    m_emulator = std::make_unique<QProcess>();
    // The emulator's error messages go straight to the test's own error output, which leaves
    // standard output for the address line alone.
    m_emulator->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_emulator->start(emulatorProgram(), {QStringLiteral("--world"), worldDir()});
    QByteArray line;
    // The line may come in several reads. The 30 seconds apply to each wait, not to the whole
    // start, and the loop also ends when the emulator exits early.
    while (!line.contains('\n') && m_emulator->waitForReadyRead(30000)) {
        line += m_emulator->readAllStandardOutput();
    }
    const QJsonObject urls = QJsonDocument::fromJson(line).object();
    // A timeout, an early exit and a line that is not a JSON object all show up here as an empty
    // object.
    if (urls.isEmpty()) {
        throw std::runtime_error("test world: the emulator did not start");
    }
    m_urls.api = urls.value(QStringLiteral("api")).toString();
    m_urls.subscription = urls.value(QStringLiteral("subscription")).toString();
    m_urls.updateMirrors = toStringList(urls.value(QStringLiteral("updateMirrors")));
    m_urls.telegram = urls.value(QStringLiteral("telegram")).toString();
    m_urls.youtube = urls.value(QStringLiteral("youtube")).toString();
    m_urls.shop = urls.value(QStringLiteral("shop")).toString();
    m_urls.ipEcho = toStringList(urls.value(QStringLiteral("ipEcho")));
    m_urls.control = urls.value(QStringLiteral("control")).toString();
    m_nodePorts = urls.value(QStringLiteral("nodes")).toObject();
}

TestWorld::Urls TestWorld::urls() const {
    return m_urls;
}

// Gives 0 for an unknown tag and in a world without an emulator.
quint16 TestWorld::nodePort(const QString& tag) const {
    return static_cast<quint16>(m_nodePorts.value(tag).toInt());
}

void TestWorld::setScenario(const QString& endpoint, const QJsonObject& scenario) {
    setScenarioText(endpoint, QJsonDocument(scenario).toJson(QJsonDocument::Compact));
}

// Takes raw bytes so that a test can also store broken JSON, which takeScenario then ignores. An
// unknown endpoint throws at once; otherwise a mistyped name would leave a file that no request
// reads and a test that fails for no visible reason.
void TestWorld::setScenarioText(const QString& endpoint, const QByteArray& scenarioJson) {
    if (!emulatorEndpoints().contains(endpoint)) {
        throw std::invalid_argument("test world: no emulator endpoint " + endpoint.toStdString());
    }
    writeFileAtomically(WorldPaths(worldDir()).scenarioFile(endpoint), scenarioJson);
}

// Harmless to the endpoint's default answer: with the file gone, takeScenario finds nothing to
// apply.
void TestWorld::clearScenario(const QString& endpoint) {
    removeFile(WorldPaths(worldDir()).scenarioFile(endpoint));
}

// Replaces the whole settings file, so members set by an earlier call are lost unless they are
// passed again.
void TestWorld::setEmulatorSettings(const QJsonObject& settings) {
    writeFileAtomically(WorldPaths(worldDir()).emulatorDir() + QStringLiteral("/settings.json"),
                        QJsonDocument(settings).toJson());
}

namespace {

// Reads one JSON object per line. Blank lines and lines that do not parse are left out, so the
// final newline or a half-written last entry does not spoil the result. A missing file gives an
// empty array.
QJsonArray jsonLines(const QString& path) {
    QJsonArray entries;
    const QByteArray content = readWholeFile(path).value_or(QByteArray());
    for (const QByteArray& line : content.split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (!entry.isEmpty()) {
            entries.append(entry);
        }
    }
    return entries;
}

} // namespace

QJsonArray TestWorld::requestLog() const {
    return jsonLines(WorldPaths(worldDir()).requestLogFile());
}

QJsonArray TestWorld::toolRuns() const {
    return jsonLines(WorldPaths(worldDir()).toolRunsFile());
}

// Selects by the presence of the "unexpected" member, not by its text, and keeps the order of the
// log. A test can expect an empty result when the client sent only what it should.
QJsonArray TestWorld::unexpectedRequests() const {
    QJsonArray result;
    for (const QJsonValue& entry : requestLog()) {
        if (entry.toObject().contains(QStringLiteral("unexpected"))) {
            result.append(entry);
        }
    }
    return result;
}

} // namespace brannox::world
