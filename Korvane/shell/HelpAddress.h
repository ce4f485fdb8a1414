#pragma once

#include <QString>
#include <QUrl>
#include <filesystem>
#include <optional>
#include <vector>

namespace korvane {

// Where the help page is, for the Help menu.
struct HelpSources {
    QString configuredAddress;                      // $KORVANE_HELP_URL; empty when unset
    std::vector<std::filesystem::path> localFiles;  // tried in order
};

// The help page at `fragment` (empty for its top): the configured address when there is one,
// else the first local file that exists. Nothing when neither does.
std::optional<QUrl> helpAddress(const HelpSources& sources, const QString& fragment = {});

// This program's sources: $KORVANE_HELP_URL, the help page where the installation put it
// (share/doc/korvane/help.html of the prefix the program is installed under), then
// /usr/share/doc/korvane/help.html, and docs/help.html of the source tree when the program
// runs from its build tree.
HelpSources applicationHelpSources();

}  // namespace korvane
