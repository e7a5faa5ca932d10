#include "platform/child_process.h"

#include "common/timed_wait.h"
#include "platform/child_stop.h"
#include "platform/console_break.h"
#include "platform/program_resolver.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace brannox {

using namespace std::chrono_literals;

namespace {

int reportedExitCode(int code, QProcess::ExitStatus status) {
#ifdef Q_OS_WIN
    // Windows reports a crash by its exception code (0xC0000005 and the like), which is the
    // useful figure for support.
    Q_UNUSED(status);
    return code;
#else
    // A child killed by a signal: the signal as a negative code, never 0.
    return status == QProcess::CrashExit ? -std::max(code, 1) : code;
#endif
}

// Appends to the kept end of a stream. Up to twice the limit is held, so that the front is cut
// now and then rather than for every chunk.
void keepTail(QString& text, const QString& chunk, qsizetype limit) {
    if (limit <= 0) {
        return;
    }
    if (chunk.size() >= limit) {
        text = chunk.right(limit);
        return;
    }
    text += chunk;
    if (text.size() > 2 * limit) {
        text.remove(0, text.size() - limit);
    }
}

} // namespace

CommandTimeoutError::CommandTimeoutError(const QString& program, std::chrono::milliseconds limit)
    : std::runtime_error(QStringLiteral("TimeoutException: %1 did not finish within %2 ms")
                             .arg(program)
                             .arg(limit.count())
                             .toStdString()) {}

ChildProcess::ChildProcess(CommandSpec spec, LineHandler onLine)
    : m_spec(std::move(spec)), m_onLine(std::move(onLine)),
      m_process(new QProcess), m_stdout{OutputDecoder(m_spec.decoding), {}, {}},
      m_stderr{OutputDecoder(m_spec.decoding), {}, {}} {}

ChildProcess::~ChildProcess() {
    // The last owner often lets go from inside one of the QProcess's own signals (an awaiting
    // coroutine resumes there), so the QProcess itself is deleted later, never during its signal.
    m_process->disconnect();
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
    }
    m_process.release()->deleteLater();
}

QCoro::Task<std::shared_ptr<ChildProcess>> ChildProcess::start(CommandSpec spec,
                                                               LineHandler onLine) {
    // A program that is not there fails here and now, as Windows reports it inside start():
    // callers meet that failure before their first wait on every platform alike.
    const bool bareName =
        !spec.program.contains(QLatin1Char('/')) && !spec.program.contains(QLatin1Char('\\'));
    const bool startable = bareName ? !QStandardPaths::findExecutable(spec.program).isEmpty()
                                    : QFileInfo(spec.program).isExecutable();
    if (!startable) {
        throw ProcessStartError(
            QStringLiteral("failed to start %1: no such program").arg(spec.program).toStdString());
    }
    std::shared_ptr<ChildProcess> child(new ChildProcess(std::move(spec), std::move(onLine)));
    QProcess* process = child->m_process.get();
    process->setProgram(child->m_spec.program);
    process->setArguments(child->m_spec.arguments);
    if (!child->m_spec.workingDirectory.isEmpty()) {
        process->setWorkingDirectory(child->m_spec.workingDirectory);
    }
    if (child->m_spec.environment) {
        process->setProcessEnvironment(*child->m_spec.environment);
    }
    process->setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_WIN
    // Each child leads a process group of its own, so a Ctrl+Break can be sent to it alone: that
    // is how it is asked to stop (requestTerminate). Started from the window (no console), it
    // gets a hidden console of its own rather than flashing one; started from a console
    // (brannoxctl), it shares that one, where it can be sent the break without detaching.
    const bool ownConsole = childrenGetOwnConsole(callerHasConsole());
    process->setCreateProcessArgumentsModifier(
        [ownConsole](QProcess::CreateProcessArguments* arguments) {
            arguments->flags |= CREATE_NEW_PROCESS_GROUP;
            if (ownConsole) {
                arguments->flags |= CREATE_NO_WINDOW;
            } else {
                arguments->flags &= ~static_cast<DWORD>(CREATE_NO_WINDOW);
            }
        });
#endif
    process->setInputChannelMode(QProcess::ManagedInputChannel);

    ChildProcess* self = child.get();
    Completer<bool> started;
    QObject::connect(process, &QProcess::started, process,
                     [started]() mutable { started.complete(true); });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [started](QProcess::ProcessError error) mutable {
                         if (error == QProcess::FailedToStart) {
                             started.complete(false);
                         }
                     });
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [self] { self->read(false); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [self] { self->read(true); });
    QObject::connect(process, &QProcess::finished, process,
                     [self](int code, QProcess::ExitStatus status) {
                         self->read(false);
                         self->read(true);
                         self->finishStreams();
                         self->m_exit.complete(reportedExitCode(code, status));
                     });
    process->start(QIODevice::ReadWrite);
    const SharedResult<bool> startedOrFailed = started.result();
    const bool didStart = co_await startedOrFailed;
    if (!didStart) {
        throw ProcessStartError(QStringLiteral("failed to start %1: %2")
                                    .arg(child->m_spec.program, process->errorString())
                                    .toStdString());
    }
    // Nothing is ever written to a child; closing its input lets tools that read it go on.
    process->closeWriteChannel();
    child->m_pid = process->processId();
    co_return child;
}

void ChildProcess::read(bool fromStderr) {
    Stream& stream = fromStderr ? m_stderr : m_stdout;
    const QByteArray bytes =
        fromStderr ? m_process->readAllStandardError() : m_process->readAllStandardOutput();
    if (!bytes.isEmpty()) {
        deliver(stream, stream.decoder.decode(bytes), fromStderr);
    }
}

QString ChildProcess::retained(const Stream& stream) const {
    return stream.text.size() > m_spec.retainedOutput ? stream.text.right(m_spec.retainedOutput)
                                                      : stream.text;
}

void ChildProcess::deliver(Stream& stream, const QString& chunk, bool fromStderr) {
    keepTail(stream.text, chunk, m_spec.retainedOutput);
    if (!m_onLine) {
        return;
    }
    // Only the new chunk is searched for line ends.
    qsizetype searchFrom = stream.partialLine.size();
    stream.partialLine += chunk;
    qsizetype start = 0;
    for (qsizetype end = stream.partialLine.indexOf(QLatin1Char('\n'), searchFrom); end >= 0;
         end = stream.partialLine.indexOf(QLatin1Char('\n'), start)) {
        qsizetype lineEnd = end;
        if (lineEnd > start && stream.partialLine.at(lineEnd - 1) == QLatin1Char('\r')) {
            --lineEnd;
        }
        // A line too long to hold goes out in pieces.
        for (; lineEnd - start > maxChildLineLength; start += maxChildLineLength) {
            m_onLine(stream.partialLine.mid(start, maxChildLineLength), fromStderr);
        }
        m_onLine(stream.partialLine.mid(start, lineEnd - start), fromStderr);
        start = end + 1;
    }
    // An unfinished line that has grown too long goes out in pieces as well.
    for (; stream.partialLine.size() - start > maxChildLineLength; start += maxChildLineLength) {
        m_onLine(stream.partialLine.mid(start, maxChildLineLength), fromStderr);
    }
    stream.partialLine.remove(0, start);
}

void ChildProcess::finishStreams() {
    for (const bool fromStderr : {false, true}) {
        Stream& stream = fromStderr ? m_stderr : m_stdout;
        // Bytes of an incomplete character at the very end come out as a replacement character.
        const QString rest = stream.decoder.finish();
        if (!rest.isEmpty()) {
            deliver(stream, rest, fromStderr);
        }
        if (m_onLine && !stream.partialLine.isEmpty()) {
            QString last = std::exchange(stream.partialLine, QString());
            if (last.endsWith(QLatin1Char('\r'))) {
                last.chop(1);
            }
            m_onLine(last, fromStderr);
        }
    }
}

bool ChildProcess::requestTerminate() {
    if (m_process->state() == QProcess::NotRunning) {
        return true;
    }
#ifdef Q_OS_WIN
    // QProcess's terminate posts WM_CLOSE, which a console program without a window never sees.
    return sendCtrlBreakToProcessGroup(m_pid);
#else
    m_process->terminate();
    return true;
#endif
}

void ChildProcess::kill() {
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
    }
}

namespace {

// The real port: one ChildProcess and the Windows tree kill.
class ChildProcessStopPort : public ChildStopPort {
public:
    explicit ChildProcessStopPort(std::shared_ptr<ChildProcess> child)
        : m_child(std::move(child)) {}

    bool hasExited() const override { return m_child->hasExited(); }
    bool requestStop() override { return m_child->requestTerminate(); }
    QCoro::Task<bool> waitForExit(std::chrono::milliseconds limit) override {
        const SharedResult<int> exit = m_child->exitCode();
        const std::optional<int> code = co_await awaitWithin(exit, limit);
        co_return code.has_value();
    }
    QCoro::Task<void> killTree() override {
        try {
            CommandSpec taskkill{resolveSystemProgram(QStringLiteral("taskkill")),
                                 {QStringLiteral("/PID"), QString::number(m_child->pid()),
                                  QStringLiteral("/T"), QStringLiteral("/F")}};
            co_await runCommand(std::move(taskkill), 2000ms,
                                [](std::shared_ptr<ChildProcess> stuck) -> QCoro::Task<void> {
                                    stuck->kill();
                                    co_return;
                                });
        } catch (const std::exception&) {
            // Ending a child never fails its caller.
        }
    }
    void kill() override { m_child->kill(); }

private:
    std::shared_ptr<ChildProcess> m_child;
};

} // namespace

QCoro::Task<void> terminateChild(std::shared_ptr<ChildProcess> child) {
    co_await stopChild(std::make_shared<ChildProcessStopPort>(std::move(child)));
}

QCoro::Task<CommandResult> runCommand(CommandSpec spec, std::chrono::milliseconds limit,
                                      ChildTerminator terminator) {
    const QString program = spec.program;
    auto child = co_await ChildProcess::start(std::move(spec));
    const auto code = co_await awaitWithin(child->exitCode(), limit);
    if (!code) {
        if (terminator) {
            co_await terminator(child);
        } else {
            co_await terminateChild(child);
        }
        throw CommandTimeoutError(program, limit);
    }
    co_return CommandResult{*code, child->standardOutput(), child->standardError()};
}

QString combinedOutput(const QString& standardOutput, const QString& standardError) {
    return (standardOutput + QLatin1Char('\n') + standardError).trimmed();
}

} // namespace brannox
