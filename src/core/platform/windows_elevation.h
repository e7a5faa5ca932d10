#pragma once

namespace brannox {

#ifdef _WIN32
// Whether this process runs with an elevated (administrator) token. False when the token cannot
// be read: a check that cannot answer does not grant the rights.
bool processIsElevated();
#endif

} // namespace brannox
