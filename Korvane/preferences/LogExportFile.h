#pragma once

#include <QString>
#include <filesystem>

#include "KorvaneKit/platform/FileDescriptor.h"

namespace korvane {

// The temporary file of one export: created exclusively with mode 0600 under an unguessable
// name in a private folder, and removed when the object goes, whichever way the export ends.
// Move-only.
class LogExportFile {
  public:
    // Creates the empty file in `folder` (which the caller has made private), open for
    // writing. Throws LogExportError "Cannot create a temporary file at …" when it cannot be
    // created.
    static LogExportFile create(const std::filesystem::path& folder);

    LogExportFile(LogExportFile&& other) noexcept;
    LogExportFile& operator=(LogExportFile&& other) noexcept;
    LogExportFile(const LogExportFile&) = delete;
    LogExportFile& operator=(const LogExportFile&) = delete;
    ~LogExportFile();

    // The alert's text when no temporary file can be made in `folder`.
    static QString cannotCreateMessage(const std::filesystem::path& folder);

    const std::filesystem::path& path() const { return path_; }
    // The descriptor open for writing, until finishWriting(); -1 after.
    int descriptor() const { return writer_.get(); }
    // Closes the descriptor (a close error is of no use to the export and is ignored).
    void finishWriting() { writer_.reset(); }

  private:
    LogExportFile(std::filesystem::path path, FileDescriptor writer)
        : path_(std::move(path)), writer_(std::move(writer)) {}
    void remove() noexcept;

    std::filesystem::path path_;  // empty once moved from
    FileDescriptor writer_;
};

}  // namespace korvane
