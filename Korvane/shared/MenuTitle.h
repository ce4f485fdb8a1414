#pragma once

#include <QString>
#include <string_view>

namespace korvane {

// A name the user gave (a notebook's, a folder's) as the title of a menu entry, so that the
// entry shows it as typed: "&" is doubled, since a single one would mark the next letter as
// the entry's mnemonic and vanish, and tabs become spaces, since a tab would move the rest of
// the name into the shortcut column.
QString menuTitle(std::string_view name);

}  // namespace korvane
