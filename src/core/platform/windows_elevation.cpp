/*
 * Reads the elevation flag from this process's own token, opened for query only, and answers false
 * if either call fails.
 */
#include "platform/windows_elevation.h"

#include <windows.h>

namespace brannox {

bool processIsElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const BOOL read =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
    CloseHandle(token);
    return read && elevation.TokenIsElevated != 0;
}

} // namespace brannox
