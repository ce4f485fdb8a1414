#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"

namespace {

void useScratchContainer() {
    if (std::getenv("KORVANE_CONTAINER") != nullptr) {
        return;
    }
    std::string folder = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    folder += "/korvane-fuzz-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        std::abort();
    }
    ::setenv("KORVANE_CONTAINER", folder.c_str(), 1);
}

}  // namespace

// Before the first input, so that nothing the library does on an input writes to the user's
// container.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    useScratchContainer();
    return 0;
}
