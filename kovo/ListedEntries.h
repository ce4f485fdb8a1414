#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kovo/HistoryLineFormats.h"

namespace kovo {

// One entry of a listing as it was read. Views into the listing.
struct ListedEntry {
    std::string_view text;  // the entry as listed
    // Set when the entry could not be read; `line` is then empty.
    std::optional<ListedLineFailure> failure;
    ListedLine line;
};

// The entries of a listing (splitHistoryEntries()), each matched and converted once, kept as a
// few bytes each beside the listing's text: an import looks at the whole listing before it
// stores anything, and then walks it again, and neither holding every converted entry (the
// listing's size again, and more) nor matching each entry again is needed for that. The
// listing must outlive this.
class ListedEntries {
  public:
    ListedEntries(std::string_view listing, HistoryLineFormat format);

    size_t size() const { return count_; }

    // Walks the entries in listing order.
    class Cursor {
      public:
        // The next entry; false after the last.
        bool next(ListedEntry& entry);

      private:
        friend class ListedEntries;
        Cursor(const ListedEntries& entries) : entries_(entries) {}

        const ListedEntries& entries_;
        size_t at_ = 0;       // in the encoded bytes
        size_t textEnd_ = 0;  // where the entry before ended in the listing
        int64_t histId_ = 0;  // of the last entry that showed one
        int64_t start_ = 0;   // of the last readable entry
    };
    Cursor cursor() const { return Cursor(*this); }

  private:
    std::string_view listing_;
    // Each entry as a byte of what it holds and varints: its distance from the entry before
    // and its length; for a failure the offset and length of the text it names; otherwise the
    // command's offset and length, the history number's and start's differences from the
    // entry before, and the duration.
    std::vector<unsigned char> encoded_;
    size_t count_ = 0;
};

}  // namespace kovo
