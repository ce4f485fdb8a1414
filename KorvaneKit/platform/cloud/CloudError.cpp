/*
 * Decides which error codes count as transient and formats errors for logs.
 */
#include "KorvaneKit/platform/cloud/CloudError.h"

namespace korvane::cloud {

// Any code not listed, including unknown numbers, is treated as permanent.
bool CloudError::isTransient(int value) {
    switch (value) {
        case code::networkUnavailable:
        case code::networkFailure:
        case code::serviceUnavailable:
        case code::requestRateLimited:
        case code::notAuthenticated:
        case code::accountTemporarilyUnavailable:
        case code::zoneBusy:
            return true;
        default:
            return false;
    }
}

std::string describe(const CloudError& error) {
    // Example: code 7 with "slow down" gives <CloudError 7 "slow down">.
    return "<CloudError " + std::to_string(error.code()) + " \"" + error.what() + "\">";
}

}  // namespace korvane::cloud
