#pragma once

#include <optional>
#include <vector>

namespace korvane {

// The list of records a statistics card shows: none until the snapshot holds it (the card is
// loading), then the records, possibly none (the card shows its empty text).
template <typename Record>
class CardRecords {
  public:
    explicit CardRecords(std::optional<std::vector<Record>> records)
        : records_(std::move(records)) {}

    bool isLoaded() const { return records_.has_value(); }
    bool isEmpty() const { return !records_ || records_->empty(); }

  protected:
    const std::optional<std::vector<Record>>& records() const { return records_; }

  private:
    std::optional<std::vector<Record>> records_;
};

}  // namespace korvane
