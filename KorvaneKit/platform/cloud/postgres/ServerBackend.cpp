#include "KorvaneKit/platform/cloud/postgres/ServerBackend.h"

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/cloud/postgres/PostgresStore.h"

namespace korvane::cloud {

std::unique_ptr<CloudStore> openBackendWithServers(const std::string& backend) {
    if (!PostgresAddress::isPostgresURI(backend)) {
        return openBackend(backend);
    }
    const auto address = PostgresAddress::parse(backend);
    static const Logger logger(Logger::korvaneSubsystem(), "PostgresStore");
    logger.info("Opening the store at {}", Public(address.displayText()));
    return std::make_unique<PostgresStore>(address);
}

CloudEnvironment cloudEnvironmentWithServers() {
    auto environment = CloudEnvironment::forThisProcess();
    environment.openStore = openBackendWithServers;
    return environment;
}

}  // namespace korvane::cloud
