#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace korvane {

// The small store behind the application's tips: integer parameters that tip rules compare
// (the filter tip appears once the history holds more than 100 commands), kept in tips.json
// in the database folder (mode 0600, replaced atomically). Used on the GUI thread only.
class TipsStore {
  public:
    // The parameter of the History page's filter tip: the total number of recorded commands.
    static constexpr const char* filterTipTotalHistoryCount =
        "SearchView.FilterTip.totalHistoryCount";

    // A store over `file` (tips.json in the database folder for the application).
    explicit TipsStore(std::filesystem::path file);

    // Reads the file. Throws FileSystemError when it cannot be read and ApplicationError when
    // it is not a tips file; the store then keeps no parameters, and set() still works.
    void configure();

    std::optional<int64_t> parameter(const std::string& name) const;
    // Stores the value and writes the file when it changed. Throws FileSystemError when the
    // file cannot be written; the value is kept in memory anyway.
    void set(const std::string& name, int64_t value);

  private:
    void write() const;

    std::filesystem::path file_;
    std::map<std::string, int64_t> parameters_;
};

}  // namespace korvane
