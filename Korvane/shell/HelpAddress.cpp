#include "Korvane/shell/HelpAddress.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdlib>
#include <system_error>

namespace korvane {

std::optional<QUrl> helpAddress(const HelpSources& sources, const QString& fragment) {
    std::optional<QUrl> address;
    if (!sources.configuredAddress.isEmpty()) {
        address = QUrl(sources.configuredAddress);
    } else {
        for (const auto& file : sources.localFiles) {
            std::error_code error;
            if (std::filesystem::is_regular_file(file, error)) {
                address = QUrl::fromLocalFile(QString::fromStdString(file.string()));
                break;
            }
        }
    }
    if (address && !fragment.isEmpty()) {
        address->setFragment(fragment);
    }
    return address;
}

HelpSources applicationHelpSources() {
    HelpSources sources;
    if (const char* configured = std::getenv("KORVANE_HELP_URL")) {
        sources.configuredAddress = QString::fromLocal8Bit(configured);
    }
    const QString program = QCoreApplication::applicationDirPath();
    sources.localFiles.push_back(std::filesystem::path(
        QDir::cleanPath(program + '/' + KORVANE_HELP_FROM_PROGRAM).toStdString()));
    sources.localFiles.emplace_back("/usr/share/doc/korvane/help.html");
    const QString buildTree = QDir::cleanPath(QStringLiteral(KORVANE_BINARY_DIR));
    if (program == buildTree || program.startsWith(buildTree + '/')) {
        sources.localFiles.emplace_back(std::filesystem::path(KORVANE_SOURCE_DIR) / "docs" /
                                        "help.html");
    }
    return sources;
}

}  // namespace korvane
