#pragma once

#include "common/shared_result.h"
#include "platform/console_text.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QProcess;

namespace brannox {

// How much of each output stream a child keeps for reading once it is done: the last this many
// characters. Every Windows tool answer the client reads is far shorter; a child that runs for
// long (sing-box) is read line by line through its handler and keeps nothing.
inline constexpr qsizetype defaultRetainedOutput = 1 << 20;

// The longest line handed to a line handler; a longer one arrives in pieces of this length, so
// a child that never ends its line cannot grow the buffer without limit.
inline constexpr qsizetype maxChildLineLength = 1 << 16;

struct CommandSpec {
    CommandSpec() = default;
    CommandSpec(QString programPath, QStringList programArguments)
        : program(std::move(programPath)), arguments(std::move(programArguments)) {}

    QString program;
    QStringList arguments;
    QString workingDirectory;                       // empty: inherited
    std::optional<QProcessEnvironment> environment; // empty: inherited
    OutputDecoding decoding = OutputDecoding::utf8;
    qsizetype retainedOutput = defaultRetainedOutput; // characters per stream, the last ones
};

// The program could not be started at all (missing, not executable).
class ProcessStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command did not finish within its limit; the child has been ended.
class CommandTimeoutError : public std::runtime_error {
public:
    CommandTimeoutError(const QString& program, std::chrono::milliseconds limit);
};

// One child process started directly (no shell), with both output streams decoded as they
// arrive. Complete lines (without their line break) go to the line handler in order per stream;
// an unterminated last line is delivered when the process exits. The last
// CommandSpec::retainedOutput characters of each stream are kept as well.
class ChildProcess {
public:
    using LineHandler = std::function<void(const QString& line, bool fromStderr)>;

    // Starts the process; throws ProcessStartError when it cannot be started.
    static QCoro::Task<std::shared_ptr<ChildProcess>> start(CommandSpec spec,
                                                            LineHandler onLine = {});
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    const QString& program() const { return m_spec.program; }
    qint64 pid() const { return m_pid; }

    // The exit code once the process has ended; a process ended by a signal gives the signal
    // number negated.
    SharedResult<int> exitCode() const { return m_exit.result(); }
    bool hasExited() const { return m_exit.isCompleted(); }

    // The kept end of each stream.
    QString standardOutput() const { return retained(m_stdout); }
    QString standardError() const { return retained(m_stderr); }

    // The platform's normal stop request: Ctrl+Break to the child's own process group on Windows
    // (every child is started in one: in a hidden console of its own when the caller has no
    // console, else in the caller's), SIGTERM elsewhere. False when it could not be delivered.
    bool requestTerminate();
    // Forced end, the last resort.
    void kill();

private:
    struct Stream {
        OutputDecoder decoder;
        QString text;
        QString partialLine;
    };

    explicit ChildProcess(CommandSpec spec, LineHandler onLine);
    void read(bool fromStderr);
    void deliver(Stream& stream, const QString& chunk, bool fromStderr);
    void finishStreams();
    QString retained(const Stream& stream) const;

    CommandSpec m_spec;
    LineHandler m_onLine;
    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0;
    Stream m_stdout;
    Stream m_stderr;
    Completer<int> m_exit;
};

struct CommandResult {
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// How a child that ran out of time is ended.
using ChildTerminator = std::function<QCoro::Task<void>(std::shared_ptr<ChildProcess>)>;

// Ends a child (stopChild): the normal terminate request, up to 900 ms for it to exit, then
// "taskkill /PID <id> /T /F" with 2 s, and a forced kill if it still runs. Never fails.
QCoro::Task<void> terminateChild(std::shared_ptr<ChildProcess> child);

// Runs a command to its end within `limit` and returns its exit code and output. On time-out the
// child is ended with `terminator` (terminateChild when empty) and CommandTimeoutError is thrown.
// A program that cannot start throws ProcessStartError.
QCoro::Task<CommandResult> runCommand(CommandSpec spec, std::chrono::milliseconds limit,
                                      ChildTerminator terminator = {});

// stdout, a line break and stderr, trimmed: the combined text several callers report.
QString combinedOutput(const QString& standardOutput, const QString& standardError);

} // namespace brannox
