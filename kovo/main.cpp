#include <csignal>

#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/Logger.h"
#include "kovo/Tool.h"

int main(int argc, char** argv) {
    // A file-size limit would otherwise end the process mid-write without a word; ignored, the
    // write fails with EFBIG and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    korvane::Logger::setProgram("kovo", korvane::configuration::toolBundleIdentifier);
    return kovo::runTool(argc, argv);
}
