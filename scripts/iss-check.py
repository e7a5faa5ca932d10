#!/usr/bin/env python3
"""Checks an Inno Setup 6 script the way its compiler reads it, for machines that cannot run the
compiler itself (scripts/installer-compile-check): the byte order mark, the preprocessor's
#if/#endif nesting, section headers, [Setup] directives, each entry's parameters (known ones,
the required ones, known flags) and the {constants} in them. [Code] is not read.

Usage: iss-check.py SCRIPT    (exit 1 and one line per fault, as "Error on line N: ...")
"""
import re
import sys

SETUP_DIRECTIVES = {
    "appid", "appname", "appversion", "appvername", "apppublisher", "apppublisherurl",
    "appsupporturl", "appupdatesurl", "appcopyright", "appcontact", "appcomments", "appmutex",
    "setupmutex", "versioninfoversion", "versioninfocompany", "versioninfodescription",
    "versioninfoproductname", "versioninfoproductversion", "versioninfotextversion",
    "versioninfocopyright", "defaultdirname", "defaultgroupname", "disableprogramgrouppage",
    "disabledirpage", "disablereadypage", "disablewelcomepage", "disablefinishedpage",
    "privilegesrequired", "privilegesrequiredoverridesallowed", "architecturesallowed",
    "architecturesinstallin64bitmode", "minversion", "onlybelowversion", "outputbasefilename",
    "outputdir", "compression", "solidcompression", "setupiconfile", "uninstalldisplayicon",
    "uninstalldisplayname", "uninstallable", "usedareaswarning", "useduserareaswarning",
    "closeapplications", "closeapplicationsfilter", "restartapplications", "restartifneededbyrun",
    "wizardstyle", "licensefile", "infobeforefile", "infoafterfile", "changesassociations",
    "changesenvironment", "createappdir", "sourcedir", "allownoicons", "showlanguagedialog",
    "languagedetectionmethod", "setuplogging", "signtool", "signeduninstaller",
    "wizardimagefile", "wizardsmallimagefile", "lzmanumblockthreads", "lzmauseseparateprocess",
}
# Parameters every entry section knows, then each section's own.
COMMON_PARAMETERS = {"components", "tasks", "languages", "check", "beforeinstall",
                     "afterinstall", "minversion", "onlybelowversion"}
SECTIONS = {
    "files": ({"source", "destdir", "destname", "excludes", "externalsize", "copymode",
               "attribs", "permissions", "fontinstall", "strongassemblyname", "flags"},
              {"source", "destdir"},
              {"ignoreversion", "recursesubdirs", "createallsubdirs", "deleteafterinstall",
               "onlyifdoesntexist", "restartreplace", "uninsneveruninstall", "external",
               "skipifsourcedoesntexist", "replacesameversion", "promptifolder", "confirmoverwrite",
               "noencryption", "nocompression", "solidbreak", "dontcopy", "sign", "signonce",
               "64bit", "32bit", "uninsrestartdelete", "sharedfile", "touch", "unsetntfscompression",
               "setntfscompression", "comparetimestamp", "isreadme", "overwritereadonly",
               "regserver", "regtypelib", "uninsremovereadonly", "allowunsafefiles",
               "dontverifychecksum", "notimestamp", "gacinstall", "replacesameversion"}),
    "icons": ({"name", "filename", "parameters", "workingdir", "hotkey", "comment",
               "iconfilename", "iconindex", "appusermodelid", "appusermodeltoastactivatorclsid",
               "flags"},
              {"name", "filename"},
              {"closeonexit", "createonlyiffileexists", "dontcloseonexit", "excludefromshowinnewinstall",
               "foldershortcut", "preventpinning", "runmaximized", "runminimized",
               "uninsneveruninstall", "useapppaths"}),
    "run": ({"filename", "description", "parameters", "workingdir", "statusmsg", "runonceid",
             "verb", "flags"},
            {"filename"},
            {"32bit", "64bit", "hidewizard", "nowait", "postinstall", "runascurrentuser",
             "runasoriginaluser", "runhidden", "runmaximized", "runminimized", "shellexec",
             "skipifdoesntexist", "skipifnotsilent", "skipifsilent", "unchecked",
             "waituntilidle", "waituntilterminated"}),
    "uninstallrun": ({"filename", "parameters", "workingdir", "runonceid", "verb", "flags"},
                     {"filename", "runonceid"},
                     {"32bit", "64bit", "hidewizard", "nowait", "runascurrentuser", "runhidden",
                      "runmaximized", "runminimized", "shellexec", "skipifdoesntexist",
                      "waituntilidle", "waituntilterminated"}),
    "installdelete": ({"type", "name"}, {"type", "name"}, set()),
    "uninstalldelete": ({"type", "name"}, {"type", "name"}, set()),
    "dirs": ({"name", "attribs", "permissions", "flags"}, {"name"},
             {"deleteafterinstall", "setntfscompression", "uninsalwaysuninstall",
              "uninsneveruninstall", "unsetntfscompression"}),
    "languages": ({"name", "messagesfile", "licensefile", "infobeforefile", "infoafterfile"},
                  {"name", "messagesfile"}, set()),
    "registry": ({"root", "subkey", "valuetype", "valuename", "valuedata", "permissions", "flags"},
                 {"root", "subkey"},
                 {"createvalueifdoesntexist", "deletekey", "deletevalue", "dontcreatekey",
                  "noerror", "preservestringtype", "uninsclearvalue", "uninsdeletekey",
                  "uninsdeletekeyifempty", "uninsdeletevalue"}),
}
DELETE_TYPES = {"files", "filesandordirs", "dirifempty"}
OTHER_SECTIONS = {"setup", "code", "messages", "custommessages", "langoptions", "types",
                  "components", "tasks", "ini"}
CONSTANTS = {
    "app", "win", "sys", "syswow64", "sysnative", "src", "sd", "commonpf", "commonpf32",
    "commonpf64", "autopf", "commoncf", "autocf", "tmp", "fonts", "dao", "dotnet40", "group",
    "localappdata", "userappdata", "commonappdata", "autoappdata", "usercf", "userdesktop",
    "commondesktop", "autodesktop", "userdocs", "commondocs", "userfavorites", "userprograms",
    "commonprograms", "autoprograms", "userstartmenu", "commonstartmenu", "autostartmenu",
    "userstartup", "commonstartup", "autostartup", "usertemplates", "commontemplates",
    "userpf", "usersavedgames", "cmd", "computername", "groupname", "hwnd", "language", "log",
    "srcexe", "uninstallexe", "username", "wizardhwnd", "sysuserinfoname", "sysuserinfoorg",
    "userinfoname", "userinfoorg", "userinfoserial",
}
DIRECTIVE = re.compile(r"^#\s*(\w+)")
HEADER = re.compile(r"^\[([^\]]*)\]$")


def entries(text):
    """'A: x; B: "y; z"' -> [("a", "x"), ("b", "y; z")], or None when it does not parse."""
    result = []
    rest = text.strip()
    while rest:
        match = re.match(r'(\w+)\s*:\s*', rest)
        if not match:
            return None
        name, rest = match.group(1).lower(), rest[match.end():]
        if rest.startswith('"'):
            end = 1
            while True:
                end = rest.find('"', end)
                if end < 0:
                    return None
                if rest[end:end + 2] == '""':
                    end += 2
                    continue
                break
            value, rest = rest[1:end].replace('""', '"'), rest[end + 1:].strip()
        else:
            cut = rest.find(";")
            value, rest = (rest, "") if cut < 0 else (rest[:cut], rest[cut:])
            value = value.strip()
        result.append((name, value))
        if rest.startswith(";"):
            rest = rest[1:].strip()
        elif rest:
            return None
    return result


def constants_fault(value):
    at = 0
    while True:
        at = value.find("{", at)
        if at < 0:
            return None
        if value.startswith("{{", at):
            at += 2
            continue
        end = value.find("}", at)
        if end < 0:
            return "a constant is not closed: " + value
        name = value[at + 1:end]
        if not name.startswith("#") and name.split(":")[0].lower() not in CONSTANTS:
            return "unknown constant {%s}" % name
        at = end + 1


def check(path):
    raw = open(path, "rb").read()
    faults = []
    if not raw.startswith(b"\xef\xbb\xbf"):
        faults.append((1, "no UTF-8 byte order mark: Inno reads the file in the ANSI code page"))
    lines = raw.decode("utf-8-sig").splitlines()
    section = None
    depth = 0
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        directive = DIRECTIVE.match(stripped)
        if directive and section != "code":
            word = directive.group(1).lower()
            if word in ("if", "ifdef", "ifndef", "ifexist", "ifnexist"):
                depth += 1
            elif word == "endif":
                depth -= 1
                if depth < 0:
                    faults.append((number, "#endif without #if"))
                    depth = 0
            elif word not in ("define", "else", "elif", "include", "undef", "emit", "expr"):
                faults.append((number, "unknown preprocessor directive #" + word))
            continue
        if not stripped or stripped.startswith(";") or stripped.startswith("//"):
            continue
        header = HEADER.match(stripped)
        if stripped.startswith("[") and section != "code" or header:
            name = header.group(1).lower() if header else None
            if name is None or (name not in SECTIONS and name not in OTHER_SECTIONS):
                faults.append((number, "Invalid section tag"))
                section = None
            else:
                section = name
            continue
        if section is None:
            faults.append((number, "text outside any section"))
        elif section == "setup":
            match = re.match(r"(\w+)\s*=", stripped)
            if not match:
                faults.append((number, "a [Setup] line is not Directive=Value"))
            elif match.group(1).lower() not in SETUP_DIRECTIVES:
                faults.append((number, "unknown [Setup] directive " + match.group(1)))
            else:
                fault = constants_fault(stripped[match.end():].replace("{{", ""))
                if fault and not match.group(1).lower() == "appid":
                    faults.append((number, fault))
        elif section in SECTIONS:
            known, required, flags = SECTIONS[section]
            parsed = entries(stripped)
            if parsed is None:
                faults.append((number, "the entry does not parse as Parameter: value; ..."))
                continue
            names = [name for name, _ in parsed]
            for name, value in parsed:
                if name not in known and name not in COMMON_PARAMETERS:
                    faults.append((number, "unknown parameter %s in [%s]" % (name, section)))
                if name == "flags":
                    for flag in value.split():
                        if flag.lower() not in flags:
                            faults.append((number, "unknown flag " + flag))
                if name == "type" and value.lower() not in DELETE_TYPES:
                    faults.append((number, "unknown Type " + value))
                fault = constants_fault(value)
                if fault:
                    faults.append((number, fault))
            for name in sorted(required - set(names)):
                faults.append((number, "required parameter %s is missing" % name))
    if depth:
        faults.append((len(lines), "#if without #endif"))
    return faults


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    faults = check(sys.argv[1])
    for number, text in faults:
        print("Error on line %d in %s: %s" % (number, sys.argv[1], text), file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
