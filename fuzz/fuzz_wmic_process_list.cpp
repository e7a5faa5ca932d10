// WMIC's process records: every snapshot has an id above 0 and a trimmed command line.
#include "fuzz_support.h"

#include "engine/windows_process.h"

using namespace brannox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    for (const QString& text : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        for (const WindowsProcessSnapshot& snapshot : parseWmicProcessList(text)) {
            FUZZ_CHECK(snapshot.pid > 0);
            FUZZ_CHECK(snapshot.commandLine == snapshot.commandLine.trimmed());
        }
    }
    return 0;
}
