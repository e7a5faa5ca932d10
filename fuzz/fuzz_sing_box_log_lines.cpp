// sing-box's log lines and configuration: the markers the engine waits for, the line without its
// terminal sequences, and the TUN alias read back from a configuration text (never empty). The
// first line of the input is the alias, the rest a log line (and a configuration text).
#include "fuzz_support.h"

#include "engine/tun_startup.h"

using namespace brannox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [aliasBytes, lineBytes] = fuzz::splitAtLineFeed(fuzz::bytesOf(data, size));
    const QString alias = QString::fromUtf8(aliasBytes);
    const QString line = QString::fromUtf8(lineBytes);
    (void)_normalizeSingBoxLogLine(line);
    (void)isTunStartedLogLine(line, alias);
    FUZZ_CHECK(!isTunStartedLogLine(line, QString()));
    (void)isSingBoxServiceStartedLogLine(line);
    FUZZ_CHECK(!_tunAliasFromConfig(line).isEmpty());
    return 0;
}
