#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// One name=value pair of a URL's query.
struct URLQueryItem {
    std::string name;
    std::string value;
};

// "<scheme>:?name=value&name=value..." (no authority, empty path). Every byte of a name or
// value other than a letter, a digit, "-", ".", "_", "~" or "/" is percent-encoded, so that
// no value can end its item, add an item or start a fragment, and a decoder that reads "+"
// as a blank still gets the text back.
std::string urlWithQueryItems(std::string_view scheme, const std::vector<URLQueryItem>& items);

}  // namespace korvane
