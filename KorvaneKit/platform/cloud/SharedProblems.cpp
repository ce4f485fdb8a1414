/*
 * Keeps, under one process-wide lock, the problem text each owner meets now, keyed by the owner's
 * address; note and resolve compare that text with every other owner's, so only the first to meet
 * a problem and the last to leave it get true.
 */
#include "KorvaneKit/platform/cloud/SharedProblems.h"

#include <map>
#include <mutex>

namespace korvane::cloud::SharedProblems {

namespace {

std::mutex mutex;
std::map<const void*, std::string> current;

}  // namespace

bool note(const void* owner, const std::string& problem) {
    std::lock_guard lock(mutex);
    if (problem.empty()) {
        current.erase(owner);
        return false;
    }
    bool known = false;
    // The owner's own earlier entry counts too, so noting the same problem twice returns false.
    for (const auto& [other, text] : current) {
        known = known || text == problem;
    }
    current[owner] = problem;
    return !known;
}

bool resolve(const void* owner) {
    std::lock_guard lock(mutex);
    const auto found = current.find(owner);
    if (found == current.end()) {
        return false;
    }
    // Copied before the erase, which frees the entry's text.
    const std::string problem = found->second;
    current.erase(found);
    for (const auto& [other, text] : current) {
        if (text == problem) {
            return false;
        }
    }
    return true;
}

}  // namespace korvane::cloud::SharedProblems
