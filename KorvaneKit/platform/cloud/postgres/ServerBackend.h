#pragma once

#include <memory>
#include <string>

#include "KorvaneKit/platform/cloud/CloudSetup.h"

namespace korvane::cloud {

// Opens the backend text of cloud.json: a PostgreSQL URI ("postgresql://…") as a
// PostgresStore, anything else as openBackend() does. Throws CloudError.
std::unique_ptr<CloudStore> openBackendWithServers(const std::string& backend);

// CloudEnvironment::forThisProcess() with openBackendWithServers() as its store opener.
CloudEnvironment cloudEnvironmentWithServers();

}  // namespace korvane::cloud
