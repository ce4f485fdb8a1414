#include "KorvaneKit/platform/cloud/postgres/ServerBackend.h"

#include <chrono>
#include <map>
#include <mutex>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/cloud/postgres/PostgresStore.h"

namespace korvane::cloud {
namespace {

// Both sync engines of a process open the store at each try, a moment apart, and again when
// the first of them writes the account's key: one line per try. Tries of one engine are at
// least a second apart.
bool firstOpeningOfThisTry(const std::string& address) {
    using Clock = std::chrono::steady_clock;
    static std::mutex mutex;
    static std::map<std::string, Clock::time_point> announced;
    const auto now = Clock::now();
    std::lock_guard lock(mutex);
    const auto found = announced.find(address);
    if (found != announced.end() && now - found->second < std::chrono::milliseconds(500)) {
        return false;
    }
    announced[address] = now;
    return true;
}

}  // namespace

std::unique_ptr<CloudStore> openBackendWithServers(const std::string& backend) {
    if (!PostgresAddress::isPostgresURI(backend)) {
        return openBackend(backend);
    }
    const auto address = PostgresAddress::parse(backend);
    static const Logger logger(Logger::korvaneSubsystem(), "PostgresStore");
    if (firstOpeningOfThisTry(address.displayText())) {
        logger.info("Opening the store at {}", Public(address.displayText()));
    }
    return std::make_unique<PostgresStore>(address);
}

CloudEnvironment cloudEnvironmentWithServers() {
    auto environment = CloudEnvironment::forThisProcess();
    environment.openStore = openBackendWithServers;
    return environment;
}

}  // namespace korvane::cloud
