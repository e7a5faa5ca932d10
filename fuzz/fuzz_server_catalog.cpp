// A catalog text (an API answer or the cache): what is accepted keeps the catalog's rules, and
// the cache written from it reads back as the same catalog.
#include "fuzz_support.h"

#include "server_catalog/server_catalog.h"
#include "server_catalog/server_options.h"

#include <QSet>

using namespace brannox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ServerCatalogSnapshot snapshot;
    try {
        snapshot = ServerCatalogSnapshot::fromCache(
            std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const Json::parse_error&) {
        return 0;
    } catch (const ServerCatalogFormatError&) {
        return 0;
    }
    QSet<QString> names;
    for (const ServerCatalogEntry& entry : snapshot.servers) {
        FUZZ_CHECK(!entry.name.isEmpty() && !entry.title.isEmpty());
        FUZZ_CHECK(!entry.code.isEmpty() && !entry.detail.isEmpty());
        FUZZ_CHECK(entry.countryCode == entry.countryCode.toUpper());
        FUZZ_CHECK(!_isRetiredNodeTag(entry.name));
        FUZZ_CHECK(!names.contains(entry.name.toLower()));
        names.insert(entry.name.toLower());
    }
    FUZZ_CHECK(snapshot.normalizedNodeTags() == names);
    FUZZ_CHECK(ServerCatalogSnapshot::fromCache(snapshot.encodeCache()) == snapshot);
    FUZZ_CHECK(_serverOptionsFromCatalog(snapshot).size() == snapshot.servers.size() + 1);
    return 0;
}
