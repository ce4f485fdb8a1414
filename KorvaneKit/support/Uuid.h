#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace korvane {

// A random (version 4) UUID from the operating system's random source.
class Uuid {
  public:
    static Uuid random();

    // Upper-case 8-4-4-4-12 form.
    std::string text() const;

    bool operator==(const Uuid&) const = default;

  private:
    std::array<uint8_t, 16> bytes_{};
};

}  // namespace korvane
