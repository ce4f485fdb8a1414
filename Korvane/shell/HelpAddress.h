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

// The help pages of a program in `programFolder`, in the order tried: when it runs from its build
// tree, docs/help.html of the source tree it was built from, whatever else is installed; then
// the page where an installation puts it (share/doc/korvane/help.html of the prefix the program
// is installed under), then /usr/share/doc/korvane/help.html.
std::vector<std::filesystem::path> helpFilesFor(const QString& programFolder);

// This program's sources: $KORVANE_HELP_URL, then helpFilesFor() its own folder.
HelpSources applicationHelpSources();

}  // namespace korvane
