#pragma once

namespace korvane {

// Creates the container's folders (paths::createContainerFolders()) at a program's start,
// before anything opens a store in them. A folder that cannot be made is logged and left to
// the first store that needs it, which then tells the user why it cannot be opened.
void prepareContainerFolders();

}  // namespace korvane
