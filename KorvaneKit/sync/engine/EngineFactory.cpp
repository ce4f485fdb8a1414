/*
 * Passes a non-empty factory through unchanged and replaces an empty one with a lambda that
 * constructs a cloud::SyncEngine from the configuration it is given.
 */
#include "KorvaneKit/sync/engine/EngineFactory.h"

namespace korvane {

SyncEngineFactory orCloudEngineFactory(SyncEngineFactory factory) {
    if (factory) {
        return factory;
    }
    return [](cloud::SyncEngine::Configuration configuration) {
        return std::make_unique<cloud::SyncEngine>(std::move(configuration));
    };
}

}  // namespace korvane
