/*
 * Creates the shared container folders at startup, logging a failure instead of throwing, so that
 * the program goes on running.
 */
#include "KorvaneKit/platform/ContainerFolders.h"

#include <exception>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/Paths.h"

namespace korvane {

void prepareContainerFolders() {
    try {
        paths::createContainerFolders();
    } catch (const std::exception& error) {
        Logger::application().error("cannot create the container's folders: {}",
                                    Public(error.what()));
    }
}

}  // namespace korvane
