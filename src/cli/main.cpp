// brannoxctl: the client's configuration pipeline, catalog reader and log redaction on the
// command line, for support staff and scripts.
#include "ctl_commands.h"
#include "ctl_session.h"

#include "common/errors.h"
#include "logging/safe_log_sanitizer.h"
#include "updates/installed_version.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// The end of usageText promises these numbers to scripts, and the session commands return the same
// ones.
constexpr int exitOk = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

// run() fills the %1 near the end through QString::arg, so a percent sign followed by a digit
// anywhere else in this text would be taken for a placeholder.
const char usageText[] = R"(Usage: brannoxctl COMMAND [ARGUMENTS]

Support tool of Brannox VPN: runs the client's own configuration and catalog code.

Commands:
  prepare SUBSCRIPTION_FILE [--catalog CATALOG_FILE]
      Turn a subscription (sing-box JSON) into the Windows configurations the client would
      run, one per usable VLESS node, printed as one JSON array of objects
      {"tag", "server", "serverPort", "configJson"}. With --catalog (a catalog API answer or
      the cached catalog) only the catalog's nodes are kept.
  catalog CATALOG_FILE
      Print the catalog as the client caches it.
  redact
      Copy standard input to standard output line by line with secrets removed.
  connect [--server CODE] [--once]
      Run the client without its window: the start-up check, then the connect button. One
      line per event on standard output: "status <status> | <title> | <subtitle>",
      "snack <message>", "stage <label>". With --server, choose that server first (a code
      of the catalog). With --once, disconnect once the connection has been checked;
      otherwise stay connected until interrupted (SIGINT/SIGTERM), then disconnect.
      Exit status 1 when the connection failed or was interrupted. A tunnel of this client
      that is already up is left as it is (exit status 0). A second interruption ends at once.
  disconnect
      Take over a tunnel this client left running (or clean up after one) and stop it.
  diagnose
      Run the start-up check and print the diagnostics report (no secrets in it). It leaves
      the tunnel, and whichever client runs it, alone.
  check-update
      Check the update mirrors now and print the result; exit status 1 when no mirror gave a
      usable answer.

connect and disconnect run the tunnel: while another client (the window, or another user's)
runs it, they refuse with its reason and change nothing.
  --help
      Show this text.
  --version
      Show the version.

A file name of - reads standard input.%1
Exit status: 0 done, 1 input unreadable or rejected (the reason on standard error),
2 wrong usage.
)";

// Flushed on each call, so a reader at the other end of a pipe gets each redacted line or
// candidate as soon as it is ready.
void writeOut(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void writeError(const QString& message) {
    const QByteArray line = QStringLiteral("brannoxctl: %1\n").arg(message).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
}

// Returns the status so that a caller can report and leave in one statement.
int usageError(const QString& message) {
    writeError(message + QStringLiteral(" (see brannoxctl --help)"));
    return exitUsage;
}

// The whole file, or standard input for "-"; nothing (after reporting why) when unreadable.
std::optional<QByteArray> readInput(const QString& name) {
    QFile file;
    // The comma expression names the file and then opens it, with the result of open() as its
    // value. Standard input is attached as a stream that is already open, and QFile leaves it open
    // afterwards.
    const bool opened = name == QLatin1String("-")
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : (file.setFileName(name), file.open(QIODevice::ReadOnly));
    if (!opened) {
        // Both values go in with one arg() call. Chained calls would replace a "%2" that happens
        // to be part of the file name.
        writeError(QStringLiteral("cannot read %1: %2").arg(name, file.errorString()));
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before a failure, so without this check a cut-off file
    // would pass as a complete one.
    if (file.error() != QFileDevice::NoError) {
        writeError(QStringLiteral("cannot read %1: %2").arg(name, file.errorString()));
        return std::nullopt;
    }
    return bytes;
}

// Accepts the file and the option in either order, and settles all usage errors before it opens
// anything.
int runPrepare(const QStringList& args) {
    QString subscriptionFile;
    std::optional<QString> catalogFile;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--catalog")) {
            if (catalogFile || i + 1 >= args.size()) {
                return usageError(QStringLiteral("--catalog needs one CATALOG_FILE"));
            }
            // The next word is taken as it is, even with a leading dash, which is what lets
            // "--catalog -" name standard input.
            catalogFile = args[++i];
        } else if (subscriptionFile.isEmpty() &&
                   (args[i] == QLatin1String("-") || !args[i].startsWith(QLatin1Char('-')))) {
            // Only the first plain word gets here; a second one, or an unknown option, falls
            // through to the usage error. An empty word leaves the name empty and is reported as
            // missing below.
            subscriptionFile = args[i];
        } else {
            return usageError(QStringLiteral("unexpected argument %1").arg(args[i]));
        }
    }
    if (subscriptionFile.isEmpty()) {
        return usageError(QStringLiteral("prepare needs a SUBSCRIPTION_FILE"));
    }
    // Standard input can be read to its end just once, so the second reader would find nothing. An
    // absent catalog compares unequal to "-" and passes.
    if (subscriptionFile == QLatin1String("-") && catalogFile == QLatin1String("-")) {
        return usageError(QStringLiteral("only one of the files can be standard input"));
    }
    // Both inputs are read before any output, so an unreadable catalog cannot leave half an array
    // behind.
    const auto subscription = readInput(subscriptionFile);
    if (!subscription) {
        return exitFailed;
    }
    std::optional<QByteArray> catalog;
    if (catalogFile) {
        catalog = readInput(*catalogFile);
        if (!catalog) {
            return exitFailed;
        }
    }
    brannox::ctl::writePreparedCandidatesJson(*subscription, catalog, writeOut);
    return exitOk;
}

int runCatalog(const QStringList& args) {
    if (args.size() != 1) {
        return usageError(QStringLiteral("catalog needs exactly one CATALOG_FILE"));
    }
    const auto catalog = readInput(args[0]);
    if (!catalog) {
        return exitFailed;
    }
    writeOut(brannox::ctl::catalogCacheText(*catalog));
    return exitOk;
}

// What standard input has now, up to 64 KiB (waiting for at least one byte): empty at its end,
// null on a read error.
QByteArray readAvailableInput() {
    QByteArray block(1 << 16, Qt::Uninitialized);
    while (true) {
#ifdef Q_OS_WIN
        // Reads the descriptor directly and returns with whatever is there, so a live log is
        // passed on without waiting for a full block.
        const int count = _read(0, block.data(), static_cast<unsigned>(block.size()));
#else
        // As on Windows, a short read is normal: a pipe holding 200 bytes gives 200 at once.
        const ssize_t count = ::read(STDIN_FILENO, block.data(), static_cast<size_t>(block.size()));
#endif
        if (count >= 0) {
            block.truncate(count);
            // QByteArray("") is empty but not null, and that difference is how the caller tells
            // the end of the input from an error.
            return count > 0 ? block : QByteArray("");
        }
        // A signal that arrives before any byte was read is no failure, so the read is repeated.
        // Any other errno ends the loop, and the caller words its message from it.
        if (errno != EINTR) {
            return {};
        }
    }
}

// Line by line, so a long log streams through; every line keeps its own ending. Read in blocks
// rather than by line: the line reader of a standard stream stops at a NUL byte.
int runRedact(const QStringList& args) {
    if (!args.isEmpty()) {
        return usageError(QStringLiteral("redact reads standard input and takes no arguments"));
    }
    // Takes the ending off before redaction and puts the same one back, so the sanitizer sees only
    // the text. "\r\n" is tested first, as otherwise the "\r" would stay in the text. A last line
    // without an ending is chopped by 0.
    const auto writeLine = [](QByteArray line) {
        QByteArray ending;
        if (line.endsWith("\r\n")) {
            ending = "\r\n";
        } else if (line.endsWith('\n')) {
            ending = "\n";
        }
        line.chop(ending.size());
        writeOut(brannox::SafeLogSanitizer::redactBytes(line) + ending);
    };
    QByteArray pending;
    while (true) {
        const QByteArray block = readAvailableInput();
        // Has to come before the isEmpty() test, since a null array is empty as well and an error
        // would then look like a normal end.
        if (block.isNull()) {
            writeError(
                QStringLiteral("cannot read standard input: %1")
                    .arg(QString::fromLocal8Bit(std::generic_category().message(errno).c_str())));
            return exitFailed;
        }
        if (block.isEmpty()) {
            break;
        }
        // Only the new block is searched, so a line of many blocks is read in linear time.
        qsizetype start = 0;
        // What is left in pending never holds a newline, so the search can start where the new
        // block begins. With pending "ab" and block "c\nd\ne" it starts at 2, finds 3 and writes
        // "abc\n", then finds 5 and writes "d\n", and leaves "e" for the next round.
        qsizetype end = pending.size();
        pending += block;
        for (end = pending.indexOf('\n', end); end >= 0; end = pending.indexOf('\n', start)) {
            writeLine(pending.mid(start, end + 1 - start));
            start = end + 1;
        }
        // Done once per block rather than once per line, so the remainder is moved only once.
        // Without a newline start is still 0 and everything is kept.
        pending.remove(0, start);
    }
    // The input may end without a newline; that last piece still has to be redacted and written.
    if (!pending.isEmpty()) {
        writeLine(pending);
    }
    return exitOk;
}

// Picks the command from the first word and gives it the rest. The file commands run straight
// through, and the session commands are coroutines.
int run(const QStringList& args) {
    if (args.isEmpty()) {
        return usageError(QStringLiteral("no command given"));
    }
    const QString& command = args[0];
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
#ifdef BRANNOX_TEST_WORLD_OPTION
        // Starts with a line break because it is inserted directly after a sentence of the usage
        // text.
        const char* worldNote = R"(
Development build: connect, disconnect, diagnose and check-update also take --world DIR, the
folder of a running test world (scripts/world): its service emulator, Windows tools and sing-box
stand-in.
Without it they use the world named by BRANNOX_WORLD_DIR, when that is set.)";
#else
        const char* worldNote = "";
#endif
        writeOut(QString::fromUtf8(usageText).arg(QString::fromUtf8(worldNote)).toUtf8());
        return exitOk;
    }
    if (command == QLatin1String("--version")) {
        writeOut("brannoxctl " + brannox::installedAppVersion().display().toUtf8() + '\n');
        return exitOk;
    }
    if (command == QLatin1String("prepare")) {
        return runPrepare(rest);
    }
    if (command == QLatin1String("catalog")) {
        return runCatalog(rest);
    }
    if (command == QLatin1String("redact")) {
        return runRedact(rest);
    }
    // The commands that run the client itself, on the event loop.
    if (command == QLatin1String("connect")) {
        // waitFor() runs an event loop until the coroutine returns its exit status, so this call
        // blocks for as long as the connection is held.
        return QCoro::waitFor(brannox::ctl::runConnect(rest));
    }
    if (command == QLatin1String("disconnect")) {
        return QCoro::waitFor(brannox::ctl::runDisconnect(rest));
    }
    if (command == QLatin1String("diagnose")) {
        return QCoro::waitFor(brannox::ctl::runDiagnose(rest));
    }
    if (command == QLatin1String("check-update")) {
        return QCoro::waitFor(brannox::ctl::runCheckUpdate(rest));
    }
    return usageError(QStringLiteral("unknown command %1").arg(command));
}

} // namespace

int main(int argc, char** argv) {
#ifdef Q_OS_WIN
    // Bytes pass unchanged: no line-ending translation on the standard streams.
    _setmode(_fileno(stdin), _O_BINARY);
    // In text mode each "\n" would gain a "\r", and a redacted line ending in "\r\n" would come
    // out as "\r\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // Must exist before run(), which needs it for the event loop of the session commands. The
    // arguments are taken from it already decoded to QString, without the program name.
    QCoreApplication app(argc, argv);
    // Unreadable files and wrong usage come back as a status; what building candidates or reading
    // a catalog throws arrives here and becomes one line on standard error with status 1.
    try {
        return run(QCoreApplication::arguments().mid(1));
    } catch (const std::exception& error) {
        // Nothing has been written to standard output when a command fails.
        writeError(brannox::errorText(error));
        return exitFailed;
    }
}
