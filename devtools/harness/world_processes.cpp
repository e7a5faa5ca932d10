// The processes of a test world: foreign sing-box runs, leftovers, and the teardown.
#include "test_world.h"

#include "world/process_table.h"
#include "world/world_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <unistd.h>

namespace brannox::world {

namespace {

constexpr char kForeignConfig[] = R"({
  "log": {"level": "info"},
  "inbounds": [{"type": "mixed", "tag": "mixed-in", "listen": "127.0.0.1", "listen_port": 10808}],
  "outbounds": [{"type": "direct", "tag": "direct"}]
}
)";

void endProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

qint64 TestWorld::startForeignSingBox(const QString& configPath) {
    if (!QFileInfo::exists(configPath)) {
        writeFileAtomically(configPath, kForeignConfig);
    }
    // Started through its own link named sing-box.exe, as a user's copy would be.
    const QString program = worldDir() + QStringLiteral("/foreign-sing-box/sing-box.exe");
    if (!QFileInfo::exists(program)) {
        QDir().mkpath(QFileInfo(program).absolutePath());
        QFile::link(singBoxPath(), program);
    }
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRANNOX_SINGBOX_NO_QUEUE"), QStringLiteral("1"));
    process->setProcessEnvironment(environment);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setWorkingDirectory(QFileInfo(program).absolutePath());
    process->start(program, {QStringLiteral("run"), QStringLiteral("-c"), configPath});
    if (!process->waitForStarted(10000)) {
        throw std::runtime_error("test world: the foreign sing-box did not start");
    }
    const qint64 pid = process->processId();
    m_foreign.push_back(std::move(process));
    return pid;
}

QStringList TestWorld::leftoverProcesses() const {
    QList<qint64> own{static_cast<qint64>(getpid())};
    if (m_emulator) {
        own.append(m_emulator->processId());
    }
    for (const auto& process : m_foreign) {
        own.append(process->processId());
    }
    // The tools folder is shared by every world on the machine, so a process belongs to this world
    // by its BRANNOX_WORLD_DIR, or by running from inside the world folder.
    const QString world = QDir::cleanPath(worldDir());
    QStringList result;
    for (const ProcessEntry& process : scanProcesses()) {
        const bool fromWorldFolder =
            process.arguments.value(0).startsWith(world + QLatin1Char('/'));
        const bool inWorld =
            !process.worldDir.isEmpty() && QDir::cleanPath(process.worldDir) == world;
        if ((inWorld || fromWorldFolder) && !own.contains(process.pid)) {
            result.append(QStringLiteral("%1 %2 %3")
                              .arg(process.pid)
                              .arg(process.imageName, process.commandLine));
        }
    }
    return result;
}

QStringList TestWorld::stopLeftovers() {
    const QStringList leftovers = leftoverProcesses();
    for (const QString& leftover : leftovers) {
        ::kill(static_cast<pid_t>(leftover.section(QLatin1Char(' '), 0, 0).toLongLong()), SIGKILL);
    }
    // Give the kernel a moment, so a check right after sees them gone (or as zombies, which count
    // as gone).
    for (int i = 0; i < 100 && !leftovers.isEmpty() && !leftoverProcesses().isEmpty(); ++i) {
        QThread::msleep(10);
    }
    return leftovers;
}

void TestWorld::_stopOwnProcesses() {
    for (const auto& process : m_foreign) {
        endProcess(*process);
    }
    m_foreign.clear();
    if (m_emulator) {
        endProcess(*m_emulator);
        m_emulator.reset();
    }
    const QStringList leftovers = stopLeftovers();
    if (!leftovers.isEmpty()) {
        ADD_FAILURE() << "test world: processes were left running and had to be ended:\n"
                      << leftovers.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace brannox::world
