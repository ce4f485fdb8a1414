// Stands in for the application's running instance in the package check: becomes the primary
// instance of this user's container, prints "listening", then prints the first message that
// another start of the application hands over and ends (status 1 when none comes within a
// minute, or when another instance already runs).
#include <chrono>
#include <future>
#include <iostream>
#include <mutex>

#include "KorvaneKit/platform/SingleInstance.h"

int main() {
    using namespace korvane::singleInstance;
    const auto primary = Primary::acquire(currentAddress());
    if (!primary) {
        std::cerr << "KorvanePrimaryStandIn: another instance is running\n";
        return 1;
    }
    std::promise<std::string> first;
    std::once_flag once;
    primary->serve([&](std::string message) {
        std::call_once(once, [&] { first.set_value(std::move(message)); });
    });
    std::cout << "listening" << std::endl;
    auto received = first.get_future();
    if (received.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        std::cerr << "KorvanePrimaryStandIn: no message\n";
        return 1;
    }
    std::cout << received.get() << std::endl;
    return 0;
}
