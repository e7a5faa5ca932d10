#pragma once

#include <QString>

namespace brannox::world {

// The Windows machine a fresh world stands for: administrator rights on, a machine GUID in the
// registry, no emulated adapters. Does nothing to a folder that was set up already, and keeps the
// admin knob and the registry of a folder a caller prepared before its first start.
void initialiseWorld(const QString& worldDir);

// Fills the world's tools folder with links to the stand-ins in `standInsDir`, leaving out the
// tools named in knobs/absent-tools (one a line, ".exe" and case ignored), as on a Windows that
// lacks them. Links already there are replaced.
void linkWorldTools(const QString& worldDir, const QString& standInsDir);

inline constexpr char kDefaultMachineGuid[] = "5f1d9c2e-8b7a-4c3d-9e0f-1a2b3c4d5e6f";

} // namespace brannox::world
