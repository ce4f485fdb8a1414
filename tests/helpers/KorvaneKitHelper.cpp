// A second process of the system for the library's tests: it posts notifications or plays
// the agent's side of an exchange, as another program of the system would.
//
//   KorvaneKitHelper post NAME...      posts each name once, in order
#include <iostream>
#include <string>
#include <string_view>

#include "KorvaneKit/sync/DarwinNotification.h"

using namespace korvane;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: KorvaneKitHelper post NAME...\n";
        return 64;
    }
    const std::string_view command = argv[1];
    if (command == "post") {
        for (int i = 2; i < argc; ++i) {
            DarwinNotification::post(argv[i]);
        }
        return 0;
    }
    std::cerr << "unknown command " << command << "\n";
    return 64;
}
