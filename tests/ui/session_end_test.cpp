// The session's end (log-off, shutdown, an installer closing the client): the reason is given
// when the system asks, the stop runs and is waited for before the answer that lets the process
// go, and a called-off end changes nothing.

#include "ui/app/session_end.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace brannox::testing {
namespace {

using namespace std::chrono_literals;

struct Recorder {
    QStringList calls;
    Completer<void> exitPath;
    int exitPathStarts = 0;

    ui::SessionEndStop::Ports ports() {
        return {
            [this] { calls.append(QStringLiteral("block")); },
            [this] { calls.append(QStringLiteral("release")); },
            [this] {
                ++exitPathStarts;
                calls.append(QStringLiteral("exit path"));
                return exitPath.result();
            },
            [this](SharedResult<void> work, std::chrono::milliseconds bound) {
                calls.append(QStringLiteral("wait %1 ms").arg(bound.count()));
                // The stop finishes while the system is kept waiting.
                exitPath.complete();
                calls.append(work.isFinished() ? QStringLiteral("stopped")
                                               : QStringLiteral("not stopped"));
            },
        };
    }
};

TEST(SessionEndStopTest, TheStopRunsAndEndsBeforeTheSessionMayEnd) {
    Recorder recorder;
    ui::SessionEndStop stop(recorder.ports(), 15s);
    EXPECT_TRUE(stop.onQueryEnd());
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("block")});
    stop.onEnd(true);
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("block"), QStringLiteral("exit path"),
                                           QStringLiteral("wait 15000 ms"),
                                           QStringLiteral("stopped"), QStringLiteral("release")}));
}

TEST(SessionEndStopTest, ACalledOffEndStopsNothing) {
    Recorder recorder;
    ui::SessionEndStop stop(recorder.ports());
    EXPECT_TRUE(stop.onQueryEnd());
    EXPECT_TRUE(stop.onQueryEnd()); // asked again: one reason
    stop.onEnd(false);
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("block"), QStringLiteral("release")}));
    EXPECT_EQ(recorder.exitPathStarts, 0);
}

} // namespace
} // namespace brannox::testing
