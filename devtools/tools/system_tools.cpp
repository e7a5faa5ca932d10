// reg (a registry kept in the world folder) and net session (the administrator knob).
#include "tools/tool_context.h"
#include "world/file_registry.h"
#include "world/world_state.h"

namespace brannox::world {

namespace {

int invalidSyntax(const char* verb) {
    writeStderr(
        crlf(QByteArray("ERROR: Invalid syntax.\nType \"REG ") + verb + " /?\" for usage.\n"));
    return 1;
}

// Returns the argument after the first match, ignoring case. The loop stops one short of the end,
// so an option in last place has no value to read. Empty therefore means that the option is
// missing, has nothing after it or was given an empty value; callers that need to know whether it
// was there use hasOption.
QString optionValue(const QStringList& arguments, const QString& option) {
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i].compare(option, Qt::CaseInsensitive) == 0) {
            return arguments[i + 1];
        }
    }
    return {};
}

bool hasOption(const QStringList& arguments, const QString& option) {
    return std::any_of(arguments.begin(), arguments.end(), [&](const QString& argument) {
        return argument.compare(option, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

int regTool(const ToolContext& context) {
    const QStringList& arguments = context.arguments;
    // value(0) gives an empty string when there are no arguments, so a bare "reg" falls through to
    // the syntax error at the end.
    const QString verb = arguments.value(0).toLower();
    FileRegistry registry(context.paths);
    if (verb == QLatin1String("query")) {
        const QString name = optionValue(arguments, QStringLiteral("/v"));
        // Only "query <key> /v <name>" is accepted. The fixed count also guarantees that
        // arguments[1], used as the key, exists.
        if (arguments.size() != 4 || name.isEmpty()) {
            return invalidSyntax("QUERY");
        }
        const auto value = registry.value(arguments[1], name);
        if (!value) {
            writeStderr(crlf(
                "ERROR: The system was unable to find the specified registry key or value.\n"));
            return 1;
        }
        // Follows reg.exe's layout: the full key path on its own line, then name, type and data
        // indented and separated by four spaces. Callers that parse the answer depend on it.
        writeStdout(crlf("\n" + FileRegistry::fullKeyPath(arguments[1]).toUtf8() + "\n    " +
                         name.toUtf8() + "    " + value->type.toUtf8() + "    " +
                         value->data.toUtf8() + "\n\n"));
        return 0;
    }
    if (verb == QLatin1String("add")) {
        const QString name = optionValue(arguments, QStringLiteral("/v"));
        // Data may be empty but /d has to be there, so its presence is tested and not its value.
        // An empty name is refused.
        if (arguments.size() < 4 || name.isEmpty() || !hasOption(arguments, QStringLiteral("/d"))) {
            return invalidSyntax("ADD");
        }
        if (!hasOption(arguments, QStringLiteral("/f")) && registry.value(arguments[1], name)) {
            // Without /f reg asks before overwriting; with no one to answer, nothing is written.
            writeStdout(crlf("Value " + name.toUtf8() + " exists, overwrite(Yes/No)? \n"));
            return 1;
        }
        // Without /t the type is REG_SZ. A given type is stored in upper case, so reg_dword is
        // kept, and later printed by a query, as REG_DWORD.
        const QString type = optionValue(arguments, QStringLiteral("/t"));
        registry.setValue(arguments[1], name,
                          RegistryValue{type.isEmpty() ? QStringLiteral("REG_SZ") : type.toUpper(),
                                        optionValue(arguments, QStringLiteral("/d"))});
        writeStdout(crlf("The operation completed successfully.\n"));
        return 0;
    }
    // Reached for every verb other than query and add.
    return invalidSyntax("");
}

int netTool(const ToolContext& context) {
    // Only the single lower-case argument "session" is accepted; everything else gets the usage
    // text.
    if (context.arguments != QStringList{QStringLiteral("session")}) {
        writeStderr(crlf("The syntax of this command is:\n\nNET\n    [ ACCOUNTS | COMPUTER | "
                         "CONFIG | CONTINUE | "
                         "FILE | GROUP | HELP |\n      HELPMSG | LOCALGROUP | PAUSE | SESSION | "
                         "SHARE | START |\n"
                         "      STATISTICS | STOP | TIME | USE | USER | VIEW ]\n\n"));
        return 1;
    }
    // On Windows "net session" works only with administrator rights, which makes it a common test
    // for them. The state's admin flag decides the answer, and the exit code alone tells the two
    // apart: 0 with rights, 2 without.
    if (WorldState(context.worldDir).admin()) {
        writeStdout(crlf("There are no entries in the list.\n\n"));
        return 0;
    }
    writeStderr(crlf("System error 5 has occurred.\n\nAccess is denied.\n\n"));
    return 2;
}

} // namespace brannox::world
