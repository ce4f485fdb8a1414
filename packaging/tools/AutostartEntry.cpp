// Writes the background agent's autostart entry for the agent at the given path, with the
// same code as the application uses for each user's own entry:
//
//   korvane-autostart-entry <agent path> <entry file>
#include <fstream>
#include <iostream>

#include "KorvaneKit/platform/AutostartEntry.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: korvane-autostart-entry AGENT ENTRY\n";
        return 2;
    }
    std::ofstream entry(argv[2], std::ios::binary | std::ios::trunc);
    entry << korvane::autostart::agentEntry(argv[1]);
    entry.close();
    if (!entry) {
        std::cerr << "korvane-autostart-entry: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
