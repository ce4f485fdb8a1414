#include "kovo/DatabaseFailure.h"

#include <exception>

#include "KorvaneKit/storage/DataService.h"

namespace kovo {

std::string databaseFailure(std::string_view reason) {
    while (!reason.empty() && reason.back() == '.') {
        reason.remove_suffix(1);
    }
    std::string path;
    try {
        // The database was open when it failed, so its folder is there and usable.
        path = korvane::DataService::applicationDatabasePath().string();
    } catch (const std::exception&) {
        return std::string(reason);
    }
    return "Database “" + path + "”: " + std::string(reason);
}

}  // namespace kovo
