#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/Logger.h"
#include "kovo/Tool.h"

int main(int argc, char** argv) {
    korvane::Logger::setProgram("kovo", korvane::configuration::toolBundleIdentifier);
    return kovo::runTool(argc, argv);
}
