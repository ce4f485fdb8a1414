#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "KorvaneKit/platform/cloud/Clock.h"
#include "KorvaneKit/platform/cloud/CloudStore.h"

namespace korvane::cloud {

// A store in one SQLite file on this machine (mode 0600, WAL). Every change is committed in
// an immediate transaction that numbers it; after each commit the store touches a marker
// file beside the database ("<file name>.changed"), which subscribers of any process watch.
//
// SQLite's locks do not hold on network or synced file systems, so a file on NFS, SMB/CIFS
// or FUSE is refused: the store serves the processes of one machine only.
//
// A connection keeps the file it opened even after that file was removed or replaced (a copy
// moved over it). Before each request and after each commit the store compares the file at
// its path with the one it opened (device and inode); once they differ it closes its
// connection, removes the log and index beside the path that were that file's, and fails
// every request with 9, so that its user opens the path again. A store opened at a path with
// no file starts without the log and index another file left there, and one opened at a file
// that replaced another after a crash starts without the log of that other file (LogOwner.h).
class SqliteStore final : public CloudStore {
  public:
    struct Options {
        Clock* clock = &Clock::system();
        // Caps the file's size in pages (tests provoke a full store with it).
        std::optional<int> maxPageCount;
        // The write-ahead log's size in pages from which a thread of the store copies it
        // back into the file (tests make it small).
        int backgroundCheckpointPages = 4096;
        // How long an opening, or a connection clearing the path of a file that went, waits
        // for another one at the same path doing either; the opening then fails with 6 (tests
        // make it short).
        std::chrono::milliseconds lockWaitLimit = std::chrono::seconds(10);
    };

    // Opens or creates the store at `file` (an absolute path; its folder must exist). Throws
    // CloudError: 12 for a relative path, a refused file system, a file or folder that
    // belongs to another user, or a path that cannot be a store file as it is (a folder, a
    // link or another kind of entry, or a path inside something that is not a folder), 6 when the
    // file cannot be opened for a reason that can pass (permissions, I/O, a lock, a missing file or
    // folder, a file removed or replaced while it was opened, another opening at the path going on
    // past lockWaitLimit: tried again later; the message names the system's error number), 24 when
    // it is not a store.
    explicit SqliteStore(const std::filesystem::path& file, Options options);
    explicit SqliteStore(const std::filesystem::path& file);
    ~SqliteStore() override;

    std::optional<CloudAccount> account() override;
    CloudAccount createAccount(const CloudAccount& account) override;
    void saveZone(const RecordZoneID& zone, const std::string& device) override;
    void deleteZone(const RecordZoneID& zone, const std::string& device) override;
    void removeZone(const RecordZoneID& zone, ZoneDeletionReason reason) override;
    std::vector<SaveResult> saveRecords(const std::vector<RecordSave>& saves,
                                        const std::string& device) override;
    using CloudStore::deleteRecords;
    std::vector<std::optional<CloudError>> deleteRecords(
        const std::vector<RecordID>& ids, const std::string& device,
        const std::vector<std::string>& sealedValues) override;
    DatabaseChanges fetchDatabaseChanges(ChangeToken since, const std::string& device) override;
    ZoneChangesPage fetchZoneChanges(const RecordZoneID& zone, ChangeToken since, size_t limit,
                                     const std::string& device) override;
    std::shared_ptr<void> subscribe(std::function<void()> signal) override;

    // Whether SQLite's locking can be trusted for a file in `folder` (not NFS, SMB/CIFS or FUSE).
    static bool isLocalFileSystem(const std::filesystem::path& folder);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::cloud
