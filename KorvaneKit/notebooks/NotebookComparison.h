#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace korvane {

// The "localized standard" order of names that people read: an ICU collator for a locale at
// secondary strength (case is ignored, accents count) with numeric ordering, so "notebook 9"
// comes before "Notebook 10". Thread-safe once made.
class LocalizedStandardComparison {
  public:
    // The user's locale.
    LocalizedStandardComparison();
    // A locale by its ICU name ("de_DE", "sv").
    explicit LocalizedStandardComparison(const std::string& localeName);
    ~LocalizedStandardComparison();
    LocalizedStandardComparison(LocalizedStandardComparison&&) noexcept;
    LocalizedStandardComparison& operator=(LocalizedStandardComparison&&) noexcept;

    // Negative, zero or positive as `a` sorts before, with or after `b`.
    int compare(std::string_view a, std::string_view b) const;

  private:
    std::unique_ptr<icu::Collator> collator_;
};

// Plain string order: by Unicode code point (which UTF-8 bytes compare in).
int compareCodePoints(std::string_view a, std::string_view b);

}  // namespace korvane
