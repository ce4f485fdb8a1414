/*
 * Keeps integer tip parameters both in memory and in a JSON file. configure() loads them,
 * parameter() reads the map, and set() changes the map and rewrites the whole file through
 * write().
 */
#include "Korvane/support/TipsStore.h"

#include <nlohmann/json.hpp>

#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/storage/ApplicationError.h"

namespace korvane {

TipsStore::TipsStore(std::filesystem::path file) : file_(std::move(file)) {}

void TipsStore::configure() {
    // The map is cleared first, so every exit below, whether normal or thrown, leaves either the
    // file's parameters or none.
    parameters_.clear();
    const auto text = readRegularFile(file_);
    if (!text) {
        return;
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(*text);
    } catch (const nlohmann::json::exception&) {
        throw ApplicationError::internalError("The tips file " + file_.string() + " is not JSON.");
    }
    const auto parameters = document.find("parameters");
    if (!document.is_object() || parameters == document.end() || !parameters->is_object()) {
        throw ApplicationError::internalError("The tips file " + file_.string() +
                                              " holds no parameters.");
    }
    for (const auto& [name, value] : parameters->items()) {
        // Values that are not integers are dropped, and so are any other top-level keys, because
        // the next write() stores only the map.
        if (value.is_number_integer()) {
            parameters_[name] = value.get<int64_t>();
        }
    }
}

std::optional<int64_t> TipsStore::parameter(const std::string& name) const {
    const auto found = parameters_.find(name);
    if (found == parameters_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void TipsStore::set(const std::string& name, int64_t value) {
    const auto found = parameters_.find(name);
    if (found != parameters_.end() && found->second == value) {
        return;
    }
    parameters_[name] = value;
    write();
}

void TipsStore::write() const {
    // The map becomes a JSON object under "parameters" with its keys in sorted order, which is the
    // shape configure() reads back.
    nlohmann::json document = {{"parameters", parameters_}};
    AtomicFile file(file_);
    file.write(document.dump());
    file.commit();
}

}  // namespace korvane
