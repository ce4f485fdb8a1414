#pragma once

// Reading an in-memory store as the engines see it: with the key of its account, under the
// names the engines give its records.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "KorvaneKit/platform/cloud/AccountKey.h"
#include "KorvaneKit/platform/cloud/CloudSetup.h"
#include "KorvaneKit/platform/cloud/InMemoryStore.h"
#include "KorvaneKit/platform/cloud/KeyedRecords.h"

namespace korvane::cloud::testing {

// The account of the in-memory store `store` and its key, as the machine whose configuration
// folder is `configDirectory` signed in to it.
inline std::pair<std::string, AccountKey> storeAccount(InMemoryCloud& cloud,
                                                       const std::filesystem::path& configDirectory,
                                                       const std::string& store) {
    const auto account = cloud.connect(store)->account();
    if (!account) {
        throw std::runtime_error("the store has no account");
    }
    std::string problem;
    auto key = loadAccountKey(configDirectory, account->identifier, account->keyCheck, problem);
    if (!key) {
        throw std::runtime_error(problem);
    }
    return {account->identifier, *key};
}

// The live records of a zone of the store, as the engines see them, read with that key.
inline std::vector<Record> storedRecords(InMemoryCloud& cloud,
                                         const std::filesystem::path& configDirectory,
                                         const RecordZoneID& zone, const std::string& store) {
    const auto [account, key] = storeAccount(cloud, configDirectory, store);
    std::vector<Record> records;
    for (const auto& stored :
         cloud.connect(store)->fetchZoneChanges(zone, 0, 1'000'000, "observer").modifications) {
        std::string problem;
        if (auto record = keyed::open(key, account, stored, problem)) {
            records.push_back(std::move(*record));
        }
    }
    return records;
}

}  // namespace korvane::cloud::testing
