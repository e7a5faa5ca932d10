/*
 * Builds a PowerShell script that replaces old shortcuts with a current one, and runs it as a
 * child process with a time limit. The script text depends only on the target path, so it can be
 * built and examined without running anything. The coroutine turns the result, a timeout or an
 * exception into one line of text and hands that to the log callback at the end.
 */
#include "windows_startup/windows_startup.h"

#include "common/errors.h"
#include "platform/child_process.h"
#include "platform/program_resolver.h"

#include <QStringList>

namespace brannox {

QString buildShortcutMigrationScript(const QString& targetPath) {
    // Base64 consists of letters, digits, "+", "/" and "=", so it cannot close the single-quoted
    // PowerShell string around it; C:\A, for example, travels as QzpcQQ==. Latin-1 holds all of
    // these characters without loss.
    const QString encoded = QString::fromLatin1(targetPath.toUtf8().toBase64());
    // The 'Stop' preference turns cmdlet errors into terminating ones, which the try blocks need
    // in order to catch them. A failed removal is therefore swallowed, while a failure to save the
    // new shortcut, outside any try, ends the script. An old shortcut goes only if its target has
    // one of the two known file names. The sibling step is skipped when the target itself bears
    // the old executable name, since it would then delete the target.
    const QStringList lines = {
        QStringLiteral("$ErrorActionPreference = 'Stop'"),
        QStringLiteral("$target = [Text.Encoding]::UTF8.GetString([Convert]::FromBase64String('") +
            encoded + QStringLiteral("'))"),
        QStringLiteral("$targetDirectory = [IO.Path]::GetDirectoryName($target)"),
        QStringLiteral("$targetFileName = [IO.Path]::GetFileName($target)"),
        QStringLiteral("$shell = New-Object -ComObject WScript.Shell"),
        QStringLiteral("$locations = @([Environment]::GetFolderPath('Desktop'), "
                       "(Join-Path ([Environment]::GetFolderPath('StartMenu')) 'Programs'))"),
        QStringLiteral("foreach ($location in $locations) {"),
        QStringLiteral("  if ([string]::IsNullOrWhiteSpace($location)) { continue }"),
        QStringLiteral("  foreach ($oldName in @('Tamsel VPN.lnk', 'TamselVPN.lnk')) {"),
        QStringLiteral("    $oldPath = Join-Path $location $oldName"),
        QStringLiteral("    if (Test-Path -LiteralPath $oldPath) {"),
        QStringLiteral("      try {"),
        QStringLiteral("        $oldTarget = $shell.CreateShortcut($oldPath).TargetPath"),
        QStringLiteral("        $oldTargetName = [IO.Path]::GetFileName($oldTarget)"),
        QStringLiteral("        if ($oldTargetName -ieq 'TamselVPN.exe' -or $oldTargetName -ieq "
                       "'Brannox VPN.exe') {"),
        QStringLiteral("          Remove-Item -LiteralPath $oldPath -Force"),
        QStringLiteral("        }"),
        QStringLiteral("      } catch { }"),
        QStringLiteral("    }"),
        QStringLiteral("  }"),
        QStringLiteral(
            "  $shortcut = $shell.CreateShortcut((Join-Path $location 'Brannox VPN.lnk'))"),
        QStringLiteral("  $shortcut.TargetPath = $target"),
        QStringLiteral("  $shortcut.WorkingDirectory = $targetDirectory"),
        QStringLiteral("  $shortcut.IconLocation = \"$target,0\""),
        QStringLiteral("  $shortcut.Description = 'Brannox VPN'"),
        QStringLiteral("  $shortcut.Save()"),
        QStringLiteral("}"),
        QStringLiteral("try {"),
        QStringLiteral("  if ($targetFileName -ine 'TamselVPN.exe') {"),
        QStringLiteral("    $stale = Join-Path $targetDirectory 'TamselVPN.exe'"),
        QStringLiteral("    if (Test-Path -LiteralPath $stale) {"),
        QStringLiteral("      $product = (Get-Item -LiteralPath $stale).VersionInfo.ProductName"),
        QStringLiteral("      if ($product -ieq 'Brannox VPN' -or $product -ieq 'Tamsel VPN') {"),
        QStringLiteral("        Remove-Item -LiteralPath $stale -Force"),
        QStringLiteral("      }"),
        QStringLiteral("    }"),
        QStringLiteral("  }"),
        QStringLiteral("} catch { }"),
    };
    // The newlines separate the statements; joined with spaces, neighbouring assignments would no
    // longer parse.
    return lines.join(QLatin1Char('\n'));
}

// The callback and the path are taken by value because a coroutine can outlive its caller's
// arguments: the callback is still used after the wait.
QCoro::Task<void> migrateWindowsShortcuts(std::function<void(const QString&)> log,
                                          QString targetPath, std::chrono::milliseconds limit) {
    const PowerShellInvocation powerShell =
        powerShellInvocation(buildShortcutMigrationScript(targetPath));
    // On its limit the script is asked to end and left alone: nothing waits for it and nothing
    // else of its process tree is touched.
    const ChildTerminator askToEnd = [](std::shared_ptr<ChildProcess> child) -> QCoro::Task<void> {
        child->requestTerminate();
        // This makes the lambda a coroutine even though it awaits nothing; its task is complete
        // once the request has been made.
        co_return;
    };
    CommandSpec spec(powerShell.program, powerShell.arguments);
    QString line;
    try {
        const CommandResult result = co_await runCommand(std::move(spec), limit, askToEnd);
        // A non-zero exit code arrives as an ordinary result, not as an exception, so it is told
        // apart here and logged with the script's own output.
        line = result.exitCode == 0
                   ? QStringLiteral("Brannox shortcuts verified")
                   : QStringLiteral("shortcut migration skipped: exit=%1 %2")
                         .arg(result.exitCode)
                         .arg(combinedOutput(result.standardOutput, result.standardError));
    } catch (const CommandTimeoutError&) {
        line = QStringLiteral("shortcut migration timed out");
    } catch (const std::exception& e) {
        // An error while running the command becomes part of the line instead of reaching whoever
        // awaits this task.
        line = QStringLiteral("shortcut migration skipped: ") + errorText(e);
    }
    // Placed after the handlers so that each outcome passes through the same single call; an empty
    // callback is allowed and drops the line.
    if (log) {
        log(line);
    }
}

} // namespace brannox
