// The settings values that change what is recorded: an exclude expression stored, read back
// compiled and matched against a command. The input's first line is the expression, the
// rest the command; any bytes, as the settings table can hold them.
#include <cstdint>
#include <string>
#include <string_view>

#include "KorvaneKit/support/Utf8.h"
#include "fuzz/FuzzSupport.h"

using namespace korvane;
using namespace korvane::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::unique_ptr<DataService> service = inMemoryDataService();
    const std::string_view input = bytesAsText(data, size);
    const size_t feed = input.find('\n');
    const std::string expression(input.substr(0, feed));
    const std::string_view command =
        feed == std::string_view::npos ? std::string_view() : input.substr(feed + 1);

    service->saveHistoryExcludeExpression(expression);
    // Texts are stored up to a NUL and read back as valid UTF-8.
    const std::string stored = repairingUtf8UpToNul(expression);
    require(service->getHistoryExcludeExpression() == stored);
    if (const auto exclude = service->getHistoryExcludeExpressionAsRegularExpression()) {
        require(!stored.empty() && exclude->expression() == stored);
        (void)exclude->excludes(command);
    }
    return 0;
}
