#pragma once

#include <QStringList>

#include <QCoro/QCoroTask>

namespace brannox::ctl {

// The home controller without a window: the commands that run the client itself. Each gives
// the process's exit status: 0 done, 1 failed (the reason on standard error or as the last
// event line), 2 wrong usage.

// connect [--server CODE] [--once]: the start-up check, then the button. Events on standard
// output, one line each: "status <vpnStatus> | <title> | <subtitle>", "snack <text>",
// "stage <label>". With --once it disconnects once the post-connect check has finished;
// otherwise it stays connected until SIGINT or SIGTERM.
QCoro::Task<int> runConnect(QStringList args);
// disconnect: the start-up check (which takes over a tunnel of this client left running, or
// cleans up after one), then the stop of a tunnel that is up.
QCoro::Task<int> runDisconnect(QStringList args);
// diagnose: the start-up check, then the diagnostics report. It reads only: the tunnel and the
// client that owns it are left alone (so is check-update).
QCoro::Task<int> runDiagnose(QStringList args);
// check-update: the manual update check's result text.
QCoro::Task<int> runCheckUpdate(QStringList args);

} // namespace brannox::ctl
