#pragma once

#include <optional>
#include <utility>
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
    // The records; none while the card is loading, which every card draws as no rows.
    const std::vector<Record>& records() const {
        static const std::vector<Record> none;
        return records_ ? *records_ : none;
    }

  private:
    std::optional<std::vector<Record>> records_;
};

}  // namespace korvane
