/*
 * Starts brannoxctl, waits for it to end and splits its output into lines. A test that has to act
 * while the client runs calls startCtl, keeps the returned process alive and calls finishCtl after
 * it has ended. runCtl does all of this in one call with a limit of 60 seconds.
 */
#pragma once

// Runs the built brannoxctl in a test world, as support staff and scripts run it.

#include "event_wait.h"
#include "test_world.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace brannox::testing {

struct SessionRun {
    int exitCode = -1;
    QStringList lines; // standard output
    QString err;
};

inline std::unique_ptr<QProcess> startCtl(const world::TestWorld& world, const QStringList& args) {
    auto process = std::make_unique<QProcess>();
    QStringList all = args;
    all << QStringLiteral("--world") << world.worldDir();
    process->start(QStringLiteral(BRANNOXCTL_PATH), all);
    EXPECT_TRUE(process->waitForStarted(10000));
    return process;
}

inline SessionRun finishCtl(QProcess& process) {
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // Blank lines and the final newline leave no entries: "a\n\nb\n" gives two lines.
    return {process.exitCode(), out.split(u'\n', Qt::SkipEmptyParts),
            QString::fromUtf8(process.readAllStandardError())};
}

inline SessionRun runCtl(const world::TestWorld& world, const QStringList& args) {
    auto process = startCtl(world, args);
    EXPECT_TRUE(waitUntil([&process] { return process->state() == QProcess::NotRunning; },
                          std::chrono::seconds(60)));
    return finishCtl(*process);
}

} // namespace brannox::testing
