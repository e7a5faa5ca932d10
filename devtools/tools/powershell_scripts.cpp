/*
 * Recognises PowerShell scripts by fragments of their text, without running them, and pulls out
 * the value each kind depends on. recogniseScript first has kindOf choose the kind, then reads a
 * Base64 target path, a process name filter or an interface alias from the script. Aliases go
 * through readSingleQuotedLiteral, which applies PowerShell's quoting rules, so a badly escaped
 * alias becomes an error instead of a wrong name. The kind stays set when an error is reported, so
 * callers must check the error before acting on the kind.
 */
#include "tools/powershell_scripts.h"

#include <QByteArray>
#include <QRegularExpression>

namespace brannox::world {

namespace {

// PowerShell takes the typographic single quotes for the plain one.
bool isSingleQuote(QChar c) {
    return c == QLatin1Char('\'') || (c.unicode() >= 0x2018 && c.unicode() <= 0x201B);
}

} // namespace

QString readSingleQuotedLiteral(const QString& text, qsizetype start, qsizetype* end, bool* ok) {
    *ok = false;
    // The opening quote has to be the plain one, although a typographic quote can close the
    // literal.
    if (start >= text.size() || text[start] != QLatin1Char('\'')) {
        return {};
    }
    QString value;
    qsizetype i = start + 1;
    while (i < text.size()) {
        if (isSingleQuote(text[i])) {
            // Two quotes in a row stand for one character of the text: 'It''s' reads as It's. The
            // first of the pair is the one kept.
            if (i + 1 < text.size() && isSingleQuote(text[i + 1])) {
                value += text[i];
                i += 2;
                continue;
            }
            *end = i + 1;
            // Catches a quote that wasn't doubled: in 'O'Brien' the literal closes after O and a B
            // follows, so ok stays false. The text read so far is returned even then, so callers
            // must go by ok.
            const bool cleanEnd = *end == text.size() || text[*end].isSpace() ||
                                  text[*end] == QLatin1Char(';') ||
                                  text[*end] == QLatin1Char('|') || text[*end] == QLatin1Char(')');
            *ok = cleanEnd;
            return value;
        }
        value += text[i];
        ++i;
    }
    return {};
}

namespace {

bool has(const QString& script, const char* fragment) {
    return script.contains(QLatin1String(fragment));
}

// The order of the tests matters because the kinds share cmdlets. A probe also contains
// Get-NetRoute, so the kinds with marker words such as 'READY' are tried first, and a script that
// both removes and lists routes counts as a removal. Matching is case-sensitive.
ScriptKind kindOf(const QString& script) {
    if (has(script, "Get-NetIPInterface") && has(script, "Get-NetRoute") &&
        has(script, "'READY'") && has(script, "'WAIT'")) {
        return ScriptKind::TunReadyProbe;
    }
    if (has(script, "Get-NetIPInterface") && has(script, "'RELEASED'") &&
        has(script, "'PRESENT'") && has(script, "Start-Sleep")) {
        return ScriptKind::ReleaseWait;
    }
    if (has(script, "Get-NetRoute") && has(script, "Remove-NetRoute")) {
        return ScriptKind::RouteRemoval;
    }
    if (has(script, "Get-NetRoute") && has(script, "Select-Object") &&
        has(script, "ConvertTo-Json")) {
        return ScriptKind::RouteListing;
    }
    if (has(script, "WScript.Shell") && has(script, "FromBase64String('")) {
        return ScriptKind::ShortcutMigration;
    }
    if (has(script, "Get-CimInstance") && has(script, "Win32_Process")) {
        return ScriptKind::ProcessList;
    }
    return ScriptKind::Unknown;
}

} // namespace

RecognisedScript recogniseScript(const QString& script) {
    RecognisedScript result;
    result.kind = kindOf(script);
    if (result.kind == ScriptKind::Unknown) {
        return result;
    }
    if (result.kind == ScriptKind::ShortcutMigration) {
        static const QRegularExpression encoded(
            QStringLiteral("FromBase64String\\('([A-Za-z0-9+/=]*)'\\)"));
        // kindOf has already seen the opening of the call, so a failed match means that the quoted
        // text holds a character outside the Base64 alphabet or isn't closed by a quote and
        // bracket.
        const QRegularExpressionMatch match = encoded.match(script);
        if (!match.hasMatch()) {
            result.error =
                QStringLiteral("Exception calling \"FromBase64String\": invalid Base-64 string");
            return result;
        }
        // The decoded bytes are read as UTF-8: QzpcYS5leGU= gives C:\a.exe.
        result.targetPath = QString::fromUtf8(QByteArray::fromBase64(match.captured(1).toLatin1()));
        return result;
    }
    if (result.kind == ScriptKind::ProcessList) {
        static const QRegularExpression filter(
            QStringLiteral("-Filter\\s+\"Name\\s*=\\s*'([^']*)'\""),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = filter.match(script);
        if (!match.hasMatch()) {
            result.error = QStringLiteral("test world: the process list has no name filter");
        }
        // After a failed match the capture is empty, so the name stays empty beside the error.
        result.imageName = match.captured(1);
        return result;
    }
    static const QLatin1String marker("-InterfaceAlias ");
    bool found = false;
    // Visits every -InterfaceAlias in the script, not just the first, so one badly quoted use is
    // enough to reject the whole script.
    for (qsizetype at = script.indexOf(marker); at >= 0; at = script.indexOf(marker, at + 1)) {
        qsizetype end = 0;
        bool ok = false;
        const QString alias = readSingleQuotedLiteral(script, at + marker.size(), &end, &ok);
        if (!ok) {
            result.error =
                QStringLiteral("ParserError: The string is missing the terminator or has an "
                               "unexpected token after it (-InterfaceAlias at offset %1).")
                    .arg(at);
            return result;
        }
        // The result has room for one alias, so all uses must agree. The comparison is exact:
        // 'tun0' and 'TUN0' count as different.
        if (found && alias != result.alias) {
            result.error = QStringLiteral("test world: the script names two different aliases");
            return result;
        }
        result.alias = alias;
        found = true;
    }
    if (!found) {
        result.error = QStringLiteral("test world: the script names no -InterfaceAlias literal");
    }
    return result;
}

} // namespace brannox::world
