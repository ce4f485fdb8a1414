#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "KorvaneKit/platform/FileDescriptor.h"
#include "KorvaneKit/platform/Paths.h"

namespace korvane {

// A file that appears complete or not at all: written under a temporary name in the folder
// of its destination and renamed into place by commit(). A symbolic link planted at the
// destination is replaced by the file, never followed.
class AtomicFile {
  public:
    // Creates the temporary file beside `destination` (mode 0600, a fresh name, exclusive).
    // Throws FileSystemError when it cannot be created.
    explicit AtomicFile(std::filesystem::path destination);
    // Removes the temporary file unless commit() succeeded.
    ~AtomicFile();

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary file, open for writing; valid until commit().
    int descriptor() const { return file_.get(); }

    // Writes all of `bytes` at the current position; throws FileSystemError on any failure.
    void write(std::string_view bytes);

    // Flushes the file to the disk and closes it, checking both, renames it to the destination
    // and flushes the folder, so that after a power cut the destination holds the old content
    // or the new, never an empty file. Throws FileSystemError when the flush, the close or the
    // rename fails; the destination is then left as it was.
    void commit();

  private:
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    FileDescriptor file_;
    bool committed_ = false;
};

// Writes all of `bytes` to `descriptor`; throws FileSystemError (naming `what`) on failure.
void writeFully(int descriptor, std::string_view bytes, std::string_view what);

// The whole content of the regular file `file`, opened without following a symbolic link at
// that path. Nothing when the file does not exist; throws FileSystemError when it exists but
// is a link, not a regular file, or cannot be read.
std::optional<std::string> readRegularFile(const std::filesystem::path& file);

// The same for a settings file that may be kept as a symbolic link (as dotfile managers keep
// them): a link is followed when it leads to a regular file of this user that no one else may
// change, and refused with the reason otherwise.
std::optional<std::string> readOwnSettingsFile(const std::filesystem::path& file);

}  // namespace korvane
