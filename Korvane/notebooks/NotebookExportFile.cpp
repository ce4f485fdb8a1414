#include "Korvane/notebooks/NotebookExportFile.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>

#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneQtSupport/GraphemeBoundary.h"

namespace korvane {

namespace {

constexpr qsizetype maximumNameBytes = 255;
const QString extension = QStringLiteral(".markdown");

// The longest start of `name` that ends at a character boundary and fits `bytes` of UTF-8.
QString cutToBytes(const QString& name, qsizetype bytes) {
    if (name.toUtf8().size() <= bytes) {
        return name;
    }
    qsizetype fits = 0;
    for (const qsizetype end : graphemeBoundaries(name)) {
        if (QStringView(name).left(end).toUtf8().size() > bytes) {
            break;
        }
        fits = end;
    }
    return name.left(fits);
}

// The process's file mode creation mask, read without changing it; the usual 022 where the
// system does not tell.
mode_t creationMask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            try {
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
            } catch (const std::exception&) {
                break;
            }
        }
    }
    return 022;
}

// The mode of the exported file: a replaced file's own, else what the user's other programs
// give a new file (0666 less the umask).
mode_t documentMode(const std::filesystem::path& destination) {
    struct stat existing {};
    if (::stat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        return existing.st_mode & 0777;
    }
    return 0666 & ~creationMask();
}

}  // namespace

QString notebookExportFileName(const QString& notebookName) {
    // The same text as a new notebook's name.
    const QString fallback = QCoreApplication::translate("NotebooksListModel", "Notebook");
    QString name = notebookName;
    name.replace('/', '-').replace(':', '-');
    name = name.trimmed();
    if (name.isEmpty()) {
        name = fallback;
    }
    // A file name cannot hold a line break, and other control characters confuse dialogs.
    for (QChar& character : name) {
        if (character.category() == QChar::Other_Control) {
            character = '-';
        }
    }
    if (name == QStringLiteral(".") || name == QStringLiteral("..")) {
        name = fallback;
    }
    name = cutToBytes(name, maximumNameBytes - extension.toUtf8().size());
    // A first character longer than the whole limit leaves nothing, which would make a hidden
    // file.
    if (name.isEmpty()) {
        name = fallback;
    }
    return name + extension;
}

std::optional<NotebookExportFailure> writeNotebookMarkdownFile(const QString& path,
                                                               const std::string& markdown) {
    const std::filesystem::path destination = path.toStdString();
    try {
        AtomicFile file(destination);
        // A document of the user's, not a private file like the temporary one. A file system
        // that keeps no modes refuses the change, which costs the export nothing.
        ::fchmod(file.descriptor(), documentMode(destination));
        file.write(markdown);
        file.commit();
        return std::nullopt;
    } catch (const FileSystemError& error) {
        std::string logged = error.what();
        // The path is the user's (and often the notebook's name): the log keeps only the
        // system's reason.
        const std::string hidden = destination.string();
        constexpr std::string_view mask = "<private>";
        for (size_t at = hidden.empty() ? std::string::npos : logged.find(hidden);
             at != std::string::npos; at = logged.find(hidden, at + mask.size())) {
            logged.replace(at, hidden.size(), mask);
        }
        Logger::application().error("failed to export the notebook. {}", Public(logged));
        return NotebookExportFailure{path, QString::fromUtf8(error.what())};
    }
}

}  // namespace korvane
