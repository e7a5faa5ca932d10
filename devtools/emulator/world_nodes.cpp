#include "emulator/world_nodes.h"

namespace brannox::world {

// The values follow the member order of WorldNode, and a member inserted among the strings would
// shift them without an error. SW-Reality has code SW but country code SE, so the two are not
// interchangeable. The list is returned by value with every port 0; setting a port changes only
// the caller's copy.
QList<WorldNode> defaultNodes() {
    // Exit addresses come from the documentation ranges, so nothing here is anybody's real host.
    return {
        {QStringLiteral("DE-Reality"), QStringLiteral("DE"), QStringLiteral("DE"),
         QStringLiteral("Германия"), QStringLiteral("Франкфурт-на-Майне"),
         QStringLiteral("3f6c2a1e-9b4d-4e7a-8c21-5d0e9f1a2b3c"), QStringLiteral("203.0.113.10"),
         false, 0},
        {QStringLiteral("FI-Reality"), QStringLiteral("FI"), QStringLiteral("FI"),
         QStringLiteral("Финляндия"), QStringLiteral("Хельсинки"),
         QStringLiteral("8a2e4c6f-1d3b-4f5a-9e7c-0b2d4f6a8c1e"), QStringLiteral("203.0.113.11"),
         false, 0},
        {QStringLiteral("SW-Reality"), QStringLiteral("SW"), QStringLiteral("SE"),
         QStringLiteral("Швеция"), QStringLiteral("Стокгольм"),
         QStringLiteral("c4e1a7b3-5f2d-4a9e-b6c8-2e4f6a8b0d1f"), QStringLiteral("203.0.113.12"),
         false, 0},
        {QStringLiteral("PL-Reality"), QStringLiteral("PL"), QStringLiteral("PL"),
         QStringLiteral("Польша"), QStringLiteral("Варшава"),
         QStringLiteral("5b7d9f1a-3c5e-4b7d-a9f1-3c5e7a9b1d3f"), QStringLiteral("203.0.113.13"),
         false, 0},
        {QStringLiteral("NL-Reality"), QStringLiteral("NL"), QStringLiteral("NL"),
         QStringLiteral("Нидерланды"), QStringLiteral("Амстердам"),
         QStringLiteral("e9c7a5b3-1d2f-4e6a-8b0c-4d6f8a0c2e4a"), QStringLiteral("203.0.113.14"),
         true, 0},
    };
}

} // namespace brannox::world
