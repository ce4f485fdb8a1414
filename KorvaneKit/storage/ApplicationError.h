#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace korvane {

// A failure of the application's own rules; what() is the text shown to the user.
class ApplicationError : public std::runtime_error {
  public:
    enum class Case { internalError, userError, empty };

    static ApplicationError internalError(const std::string& text);
    static ApplicationError userError(const std::string& text);
    // The placeholder value of views that have no error.
    static ApplicationError empty();

    Case errorCase() const { return case_; }
    bool isEmpty() const { return case_ == Case::empty; }

  private:
    ApplicationError(Case errorCase, const std::string& description)
        : std::runtime_error(description), case_(errorCase) {}

    Case case_;
};

// A cancelled operation: the caller asked for it to stop.
class CancellationError : public std::runtime_error {
  public:
    CancellationError();
};

// Whether `error`, which holds an exception, holds a CancellationError: a stop the caller
// asked for, not a failure to report.
bool isCancellation(const std::exception_ptr& error);

}  // namespace korvane
