// Secret redaction of one command, with and without the literal prefilter, which must never
// change the result.
#include <cstdint>
#include <string>
#include <string_view>

#include "KorvaneKit/storage/SecretRedactor.h"
#include "fuzz/FuzzSupport.h"

using namespace korvane;
using namespace korvane::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = bytesAsText(data, size);
    const std::string filtered =
        SecretRedactor::redact(text, SecretRedactor::Prefilter::skipRulesThatCannotMatch);
    const std::string everyRule =
        SecretRedactor::redact(text, SecretRedactor::Prefilter::runEveryRule);
    require(filtered == everyRule);
    return 0;
}
