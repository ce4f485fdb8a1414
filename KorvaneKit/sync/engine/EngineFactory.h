#pragma once

#include <functional>
#include <memory>

#include "KorvaneKit/platform/cloud/SyncEngine.h"

namespace korvane {

// Builds the cloud engine of a sync engine from its configuration (tests give their own).
using SyncEngineFactory =
    std::function<std::unique_ptr<cloud::SyncEngine>(cloud::SyncEngine::Configuration)>;

// `factory`, or the one that builds the cloud layer's own engine when `factory` is empty.
SyncEngineFactory orCloudEngineFactory(SyncEngineFactory factory);

}  // namespace korvane
