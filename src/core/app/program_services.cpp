/*
 * Takes the test world's services only if that option is compiled in and a directory is given,
 * else this process's own.
 */
#include "app/program_services.h"

#ifdef BRANNOX_TEST_WORLD_OPTION
#include "app/test_world_services.h"
#endif

namespace brannox {

std::variant<HomeServices, QString> programServices(const std::optional<QString>& worldDir) {
#ifdef BRANNOX_TEST_WORLD_OPTION
    if (worldDir) {
        return servicesForTestWorld(*worldDir);
    }
#else
    Q_UNUSED(worldDir);
#endif
    return HomeServices::forThisProcess();
}

} // namespace brannox
