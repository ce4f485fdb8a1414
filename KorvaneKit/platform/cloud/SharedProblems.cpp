#include "KorvaneKit/platform/cloud/SharedProblems.h"

#include <map>
#include <mutex>

namespace korvane::cloud::SharedProblems {

bool note(const void* owner, const std::string& problem) {
    static std::mutex mutex;
    static std::map<const void*, std::string> current;
    std::lock_guard lock(mutex);
    if (problem.empty()) {
        current.erase(owner);
        return false;
    }
    bool known = false;
    for (const auto& [other, text] : current) {
        known = known || text == problem;
    }
    current[owner] = problem;
    return !known;
}

}  // namespace korvane::cloud::SharedProblems
