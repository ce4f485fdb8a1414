#pragma once

#include <stdexcept>
#include <string>

namespace korvane {

// A notebook store cannot be used or written. what() is the plain-text description.
class NotebookStoreError : public std::runtime_error {
  public:
    enum class Case { unavailable, saveFailed };

    NotebookStoreError(Case errorCase, const std::string& description)
        : std::runtime_error(description), case_(errorCase) {}

    Case errorCase() const { return case_; }

  private:
    Case case_;
};

}  // namespace korvane
