/*
 * Builds the three kinds of ApplicationError through the private constructor, each keeping its
 * text as what(), and recognises a cancellation held in an exception_ptr.
 */
#include "KorvaneKit/storage/ApplicationError.h"

#include "KorvaneKit/support/Localized.h"

namespace korvane {

ApplicationError ApplicationError::internalError(const std::string& text) {
    return ApplicationError(Case::internalError, text);
}

ApplicationError ApplicationError::userError(const std::string& text) {
    return ApplicationError(Case::userError, text);
}

ApplicationError ApplicationError::empty() {
    return ApplicationError(
        Case::empty,
        localized("Not an error",
                  "Error message for the placeholder error value; normally never shown"));
}

CancellationError::CancellationError()
    : std::runtime_error(
          localized("The operation was cancelled.",
                    "Error message when the user or the system cancelled an operation")) {}

// Rethrows the held exception so the catch clauses match its dynamic type: CancellationError or
// any class derived from it gives true, every other type false.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace korvane
