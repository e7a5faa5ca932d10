/*
 * Stores scripted delays, hangs and failures for each tool as JSON, and logs the runs of the
 * tools. A test writes knobs, and a run takes them through takeToolKnobsForRun, which returns what
 * this run has to do and saves what is left for later runs. That step holds the world lock, so two
 * simultaneous runs do not both use up the same one-shot knob. Plain reading and writing take no
 * lock themselves.
 */
#include "world/tool_knobs.h"

#include "world/world_files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace brannox::world {

QString canonicalToolName(const QString& invokedName) {
    // "/w/tools/TaskKill.EXE" becomes "taskkill"; lowering the case first lets the suffix test
    // match ".EXE" too.
    QString name = invokedName.section(QLatin1Char('/'), -1).toLower();
    if (name.endsWith(QLatin1String(".exe"))) {
        name.chop(4);
    }
    return name;
}

ToolKnobs readToolKnobs(const WorldPaths& paths, const QString& tool) {
    ToolKnobs knobs;
    const auto content = readWholeFile(paths.toolKnobFile(tool));
    if (!content) {
        return knobs;
    }
    // Unparsable content becomes an empty object, which yields the same defaults as a missing
    // file.
    const QJsonObject object = QJsonDocument::fromJson(*content).object();
    knobs.delayMs = object.value(QStringLiteral("delayMs")).toInt();
    knobs.hang = object.value(QStringLiteral("hang")).toBool();
    // An absent count has to read as -1, since toInt would otherwise give 0.
    knobs.hangTimes = object.value(QStringLiteral("hangTimes")).toInt(-1);
    if (object.contains(QStringLiteral("failure"))) {
        const QJsonObject failure = object.value(QStringLiteral("failure")).toObject();
        knobs.failure = ToolFailure{failure.value(QStringLiteral("exitCode")).toInt(1),
                                    failure.value(QStringLiteral("output")).toString(),
                                    failure.value(QStringLiteral("stderr")).toBool(),
                                    failure.value(QStringLiteral("once")).toBool()};
    }
    return knobs;
}

void writeToolKnobs(const WorldPaths& paths, const QString& tool, const ToolKnobs& knobs) {
    QJsonObject object{{QStringLiteral("delayMs"), knobs.delayMs},
                       {QStringLiteral("hang"), knobs.hang},
                       {QStringLiteral("hangTimes"), knobs.hangTimes}};
    // The key is written only when a failure is set, because its mere presence makes readToolKnobs
    // create one.
    if (knobs.failure) {
        object.insert(QStringLiteral("failure"),
                      QJsonObject{{QStringLiteral("exitCode"), knobs.failure->exitCode},
                                  {QStringLiteral("output"), knobs.failure->output},
                                  {QStringLiteral("stderr"), knobs.failure->toStandardError},
                                  {QStringLiteral("once"), knobs.failure->once}});
    }
    writeFileAtomically(paths.toolKnobFile(tool), QJsonDocument(object).toJson());
}

void recordToolRun(const WorldPaths& paths, const QString& tool, const QStringList& arguments) {
    const QJsonObject entry{{QStringLiteral("tool"), tool},
                            {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
    QFile log(paths.toolRunsFile());
    // One append of a whole line: runs at the same moment never interleave inside a line.
    if (log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        log.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
    }
}

ToolKnobs takeToolKnobsForRun(const WorldPaths& paths, const QString& tool) {
    WorldLock lock(paths.lockFile());
    const ToolKnobs knobs = readToolKnobs(paths, tool);
    ToolKnobs remaining = knobs;
    bool changed = false;
    // With hangTimes 2, the first run hangs and saves 1, the second hangs and saves 0 with hang
    // off, and the third runs on. A count of 0 or less with hang set is not counted down, so the
    // hang stays.
    if (knobs.hang && knobs.hangTimes > 0) {
        remaining.hangTimes = knobs.hangTimes - 1;
        remaining.hang = remaining.hangTimes > 0;
        changed = true;
    }
    ToolKnobs forThisRun = knobs;
    if (knobs.hang) {
        // A run that hangs never reaches its failure, so a one-shot failure stays for the next.
        forThisRun.failure.reset();
    } else if (knobs.failure && knobs.failure->once) {
        remaining.failure.reset();
        changed = true;
    }
    if (changed) {
        // Safe to call while the lock is held, as it does not try to take it again.
        writeToolKnobs(paths, tool, remaining);
    }
    return forThisRun;
}

} // namespace brannox::world
