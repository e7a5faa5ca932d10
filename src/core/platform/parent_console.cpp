/*
 * Gives a program without a console somewhere to print, by borrowing its parent's console for
 * those output streams that lead nowhere yet.
 */
#include "platform/parent_console.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>

#include <cstdio>
#endif

namespace brannox {

#ifdef Q_OS_WIN
namespace {

bool usable(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace
#endif

void attachToParentConsoleForOutput() {
#ifdef Q_OS_WIN
    // Both handles are looked at before attaching, because AttachConsole may replace them and a
    // redirection could then no longer be told apart.
    const bool outputRedirected = usable(STD_OUTPUT_HANDLE);
    const bool errorRedirected = usable(STD_ERROR_HANDLE);
    if ((outputRedirected && errorRedirected) || !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    std::FILE* reopened = nullptr;
    if (!outputRedirected) {
        freopen_s(&reopened, "CONOUT$", "w", stdout);
    }
    if (!errorRedirected) {
        freopen_s(&reopened, "CONOUT$", "w", stderr);
    }
#endif
}

} // namespace brannox
