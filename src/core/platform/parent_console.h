#pragma once

namespace brannox {

// For a window program's text answers (--version, --help): on Windows such a program has no
// console, so its output would go nowhere; this attaches to the console of the program that
// started it (cmd, PowerShell) and points standard output and error there, unless they are
// redirected already (to a file or a pipe). Nothing elsewhere, where the terminal is inherited.
void attachToParentConsoleForOutput();

} // namespace brannox
