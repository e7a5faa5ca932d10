/*
 * Starts real programs through ChildProcess and runCommand and checks what comes back: lines, kept
 * output, exit codes and error texts. Coroutine helpers do the awaiting and hand plain values to
 * the tests, which block on them with QCoro::waitFor, so the assertions stay outside the
 * coroutines. Helpers that expect an exception return its text, or an empty string when nothing
 * was thrown. The last test writes its own script and runs it through a shell command line.
 */
#include "common/timed_wait.h"
#include "platform/child_process.h"
#include "platform/program_resolver.h"

#include <QFile>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace brannox {
namespace {

// The whole script is one argument after -c, so quotes, redirections and $ in it are read by sh
// alone.
CommandSpec shell(const QString& script) {
    return CommandSpec(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
}

struct Line {
    QString text;
    bool fromStderr;
    // Lets EXPECT_EQ compare whole lists, text and stream together.
    bool operator==(const Line&) const = default;
};

// The spec is taken by value because a coroutine can outlive its caller's temporaries. The handler
// refers to lines, which is declared before child and so is destroyed after it.
QCoro::Task<QList<Line>> collectLines(CommandSpec spec) {
    QList<Line> lines;
    auto child = co_await ChildProcess::start(std::move(spec),
                                              [&lines](const QString& text, bool fromStderr) {
                                                  lines.append({text, fromStderr});
                                              });
    // The tests count on all lines having been handed over by the time the exit code arrives.
    co_await child->exitCode();
    co_return lines;
}

TEST(ChildProcessTest, LinesArriveInOrderPerStreamWithoutLineBreaks) {
    // CRLF and LF endings, Cyrillic, an empty line, and a last line without a line break.
    const auto lines = QCoro::waitFor(collectLines(shell(QStringLiteral(
        "printf 'one\\r\\nдва\\n'; printf 'err1\\n' >&2; printf '\\nthree'; printf 'tail' >&2"))));
    // The two pipes have no fixed order between them, so the lines are split by stream and only
    // the order within each is compared.
    QList<Line> out, err;
    for (const auto& line : lines) {
        (line.fromStderr ? err : out).append(line);
    }
    // The third printf begins with a line feed right after the one that ended the second line,
    // which gives the empty line. The \r of the CRLF must not stay at the end of "one".
    EXPECT_EQ(out, (QList<Line>{{QStringLiteral("one"), false},
                                {QStringLiteral("два"), false},
                                {QString(), false},
                                {QStringLiteral("three"), false}}));
    EXPECT_EQ(err, (QList<Line>{{QStringLiteral("err1"), true}, {QStringLiteral("tail"), true}}));
}

QCoro::Task<std::pair<QList<Line>, QString>> linesAndKeptOutput(CommandSpec spec) {
    QList<Line> lines;
    auto child = co_await ChildProcess::start(std::move(spec),
                                              [&lines](const QString& text, bool fromStderr) {
                                                  lines.append({text, fromStderr});
                                              });
    co_await child->exitCode();
    // Joins both kept texts so that one comparison covers them; the output of the test contains no
    // '|' itself.
    co_return std::pair{lines, child->standardOutput() + QLatin1Char('|') + child->standardError()};
}

// A child that prints far more than is kept: every line reaches the handler, each stream keeps
// only its end, and a line that never ends arrives in pieces of the longest line length.
TEST(ChildProcessTest, KeepsOnlyTheEndOfEachStreamButDeliversEveryLine) {
    // %070000d pads a zero to 70000 digits with no line feed, so stderr is a single line that
    // never ends.
    CommandSpec spec = shell(QStringLiteral("seq 1 200000; printf '%070000d' 0 >&2"));
    // The output is ASCII, so 1000 means the same counted in bytes or in characters.
    spec.retainedOutput = 1000;
    const auto [lines, kept] = QCoro::waitFor(linesAndKeptOutput(std::move(spec)));
    QString printed;
    qsizetype stdoutLines = 0;
    QList<qsizetype> stderrPieces;
    for (const Line& line : lines) {
        if (line.fromStderr) {
            stderrPieces.append(line.text.size());
        } else {
            // The n-th line on stdout must be the number n, which catches a lost, doubled or
            // swapped line at the place where it happens.
            EXPECT_EQ(line.text, QString::number(++stdoutLines));
            printed += line.text + QLatin1Char('\n');
        }
    }
    EXPECT_EQ(stdoutLines, 200000);
    // Expects exactly two pieces, which holds while the longest length is below 70000 and at least
    // half of it: a length of 40000 would give 40000 and 30000.
    EXPECT_EQ(stderrPieces, (QList<qsizetype>{maxChildLineLength, 70000 - maxChildLineLength}));
    EXPECT_EQ(kept, printed.right(1000) + QLatin1Char('|') + QString(1000, QLatin1Char('0')));
}

TEST(ChildProcessTest, RunCommandCollectsCodeAndBothStreams) {
    const auto result =
        QCoro::waitFor(runCommand(shell(QStringLiteral("echo out; echo err >&2; exit 3")), 5000ms));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.standardOutput, QStringLiteral("out\n"));
    EXPECT_EQ(result.standardError, QStringLiteral("err\n"));
    // "out\n" and "err\n" join with one empty line between them and no line break at the end.
    EXPECT_EQ(combinedOutput(result.standardOutput, result.standardError),
              QStringLiteral("out\n\nerr"));
}

TEST(ChildProcessTest, WorkingDirectoryAndEnvironmentReachTheChild) {
    CommandSpec spec = shell(QStringLiteral("pwd; echo \"$BRANNOX_PROBE\""));
    spec.workingDirectory = QStringLiteral("/tmp");
    // The probe is added to a copy of this process's environment, so PATH and the rest are passed
    // on beside it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BRANNOX_PROBE"), QStringLiteral("true"));
    spec.environment = env;
    const auto result = QCoro::waitFor(runCommand(spec, 5000ms));
    EXPECT_EQ(result.standardOutput, QStringLiteral("/tmp\ntrue\n"));
}

// Only the timeout becomes text; another exception passes through waitFor and fails the test.
QCoro::Task<QString> timeoutText(CommandSpec spec, std::chrono::milliseconds limit) {
    try {
        co_await runCommand(std::move(spec), limit);
    } catch (const CommandTimeoutError& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

TEST(ChildProcessTest, TimeOutEndsTheChild) {
    QElapsedTimer clock;
    clock.start();
    const QString text = QCoro::waitFor(
        timeoutText(CommandSpec(QStringLiteral("sleep"), {QStringLiteral("30")}), 200ms));
    EXPECT_TRUE(text.contains(QStringLiteral("sleep did not finish within 200 ms"))) << text;
    // The 200 ms limit leaves 1800 ms for ending the child, still far from the 30 s it would
    // sleep.
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST(ChildProcessTest, ChildIgnoringTheTerminateRequestIsStillEnded) {
    QElapsedTimer clock;
    clock.start();
    // perl is started directly, so the process that ignores SIGTERM is the child itself and not
    // one below a shell.
    const QString text = QCoro::waitFor(timeoutText(
        CommandSpec(QStringLiteral("perl"),
                    {QStringLiteral("-e"), QStringLiteral("$SIG{TERM}='IGNORE'; sleep 30")}),
        100ms));
    EXPECT_FALSE(text.isEmpty());
    // 100 ms limit + 900 ms grace + the forced end; far from the 30 s the child wanted.
    EXPECT_LT(clock.elapsed(), 5000);
}

QCoro::Task<QString> startFailure() {
    try {
        co_await ChildProcess::start(CommandSpec(QStringLiteral("/nonexistent/tool.exe"), {}));
    } catch (const ProcessStartError& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

TEST(ChildProcessTest, MissingProgramFailsToStart) {
    EXPECT_TRUE(QCoro::waitFor(startFailure())
                    .startsWith(QStringLiteral("failed to start /nonexistent/tool.exe")));
}

QCoro::Task<std::pair<qint64, int>> exitAfterTerminate() {
    // Built outside the co_await expression: GCC 12 rejects QStringLiteral inside one.
    CommandSpec spec(QStringLiteral("sleep"), {QStringLiteral("30")});
    auto child = co_await ChildProcess::start(std::move(spec));
    // Sent right after the start, so the 30 s sleep can end only through the signal.
    child->requestTerminate();
    const int code = co_await child->exitCode();
    // The pid is read after the exit and must still be the one the child had.
    co_return std::pair{child->pid(), code};
}

TEST(ChildProcessTest, EndedBySignalGivesANegativeCode) {
    const auto [pid, code] = QCoro::waitFor(exitAfterTerminate());
    EXPECT_GT(pid, 0);
    // Ordinary exit codes on POSIX run from 0 to 255, so a negative one cannot be mistaken for the
    // program's own.
    EXPECT_LT(code, 0);
}

} // namespace
} // namespace brannox

namespace brannox {
namespace {

TEST(ShellInvocationTest, ProgramPathIsNotExpandedByTheShell) {
    QTemporaryDir dir;
    // The quote would end a simply quoted string, $HOME would be expanded and the spaces would
    // split the path into words.
    const QString path = dir.filePath(QStringLiteral("it's $HOME tool"));
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho ran \"$1\"\n");
    // Closing writes the buffer out, and Linux refuses to execute a file that is still open for
    // writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Only the path is quoted. " session" stays outside the quotes, so the shell passes it on as
    // $1, which the script prints.
    const ShellInvocation shell =
        shellInvocation(shellQuotedPath(path) + QStringLiteral(" session"));
    const auto result =
        QCoro::waitFor(runCommand(CommandSpec(shell.program, shell.arguments), 5000ms));
    EXPECT_EQ(result.standardOutput, QStringLiteral("ran session\n"));
}

} // namespace
} // namespace brannox
