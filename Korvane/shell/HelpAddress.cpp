/*
 * Resolves the help page's URL from a configured address or from candidate local files. The
 * candidates come from the program's folder and build-time paths, and applicationHelpSources()
 * reads both for this process. helpAddress() then tries them in order and adds the fragment.
 */
#include "Korvane/shell/HelpAddress.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdlib>
#include <system_error>

namespace korvane {

std::optional<QUrl> helpAddress(const HelpSources& sources, const QString& fragment) {
    std::optional<QUrl> address;
    // A configured address wins even if it does not parse or points nowhere; the local files are
    // then not checked at all.
    if (!sources.configuredAddress.isEmpty()) {
        address = QUrl(sources.configuredAddress);
    } else {
        for (const auto& file : sources.localFiles) {
            std::error_code error;
            // The error_code overload does not throw: a missing or unreadable path counts as
            // absent, and the next candidate is tried.
            if (std::filesystem::is_regular_file(file, error)) {
                address = QUrl::fromLocalFile(QString::fromStdString(file.string()));
                break;
            }
        }
    }
    // With no address found, the fragment is dropped and the result stays empty.
    if (address && !fragment.isEmpty()) {
        address->setFragment(fragment);
    }
    return address;
}

std::vector<std::filesystem::path> helpFilesFor(const QString& programFolder) {
    const QString program = QDir::cleanPath(programFolder);
    std::vector<std::filesystem::path> files;
    const QString buildTree = QDir::cleanPath(QStringLiteral(KORVANE_BINARY_DIR));
    // Testing against buildTree plus '/' keeps a sibling folder whose name only begins with the
    // build tree's path from counting as inside it.
    if (program == buildTree || program.startsWith(buildTree + '/')) {
        // The page of this build's sources before one installed, perhaps of another version.
        files.push_back(std::filesystem::path(KORVANE_SOURCE_DIR) / "docs" / "help.html");
    }
    // cleanPath folds any ".." in the relative part, so the candidate is a plain absolute path.
    files.emplace_back(QDir::cleanPath(program + '/' + KORVANE_HELP_FROM_PROGRAM).toStdString());
    files.emplace_back("/usr/share/doc/korvane/help.html");
    return files;
}

HelpSources applicationHelpSources() {
    HelpSources sources;
    if (const char* configured = std::getenv("KORVANE_HELP_URL")) {
        sources.configuredAddress = QString::fromLocal8Bit(configured);
    }
    sources.localFiles = helpFilesFor(QCoreApplication::applicationDirPath());
    return sources;
}

}  // namespace korvane
