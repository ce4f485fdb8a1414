#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/storage/DatabaseValue.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// One row of the legacy notebook table. Two values are equal exactly when their ids are.
class NotebookV0 {
  public:
    explicit NotebookV0(std::string id, std::string name = {}, Date updated = dateNow(),
                        std::optional<Date> uploadedTimestamp = std::nullopt,
                        std::optional<std::string> ckRecordId = std::nullopt, bool deleted = false,
                        std::optional<std::string> folder = std::nullopt);

    // A row of "SELECT id, name, updated, uploadedTimestamp, ckRecordId, deleted, folder":
    // a cell that is NULL or of another kind gives the field's default, and a missing
    // `updated` the time of reading.
    static NotebookV0 fromRow(const std::vector<DatabaseValue>& row);

    const std::string& id() const { return id_; }

    std::string name;
    Date updated;
    std::optional<Date> uploadedTimestamp;
    std::optional<std::string> ckRecordId;
    bool deleted = false;
    // The name of the folder the notebook belongs to.
    std::optional<std::string> folder;

    bool operator==(const NotebookV0& other) const { return id_ == other.id_; }

  private:
    std::string id_;
};

// One row of a legacy notebook (the legacy notebookRow table).
class NotebookRowV0 {
  public:
    explicit NotebookRowV0(std::string id, int64_t itemOrder = 0, std::string text = {},
                           int64_t type = 0, std::optional<Date> uploadedTimestamp = std::nullopt,
                           std::optional<std::string> ckRecordId = std::nullopt,
                           bool deleted = false);

    // A row of "SELECT id, itemOrder, text, type, uploadedTimestamp, ckRecordId, deleted": a
    // cell that is NULL or of another kind gives the field's default.
    static NotebookRowV0 fromRow(const std::vector<DatabaseValue>& row);

    const std::string& id() const { return id_; }

    // The row's position in its notebook, ascending.
    int64_t itemOrder = 0;
    // The note, command or link text.
    std::string text;
    // The row kind as stored (the notebook import reads 1 as a command, 2 as a link and any
    // other value as a note).
    int64_t type = 0;
    std::optional<Date> uploadedTimestamp;
    std::optional<std::string> ckRecordId;
    bool deleted = false;

  private:
    std::string id_;
};

// The legacy notebook tables, read once by the first-run migration. Throws DatabaseError.
class LegacyNotebookReader {
  public:
    explicit LegacyNotebookReader(Database& database) : database_(database) {}

    // The notebooks, not deleted ones unless `includeDeleted`; most recently updated first
    // when `orderByUpdated`, else by name ignoring ASCII case.
    std::vector<NotebookV0> listNotebooks(bool orderByUpdated, bool includeDeleted);
    // The rows of one notebook that are not deleted, by itemOrder ascending.
    std::vector<NotebookRowV0> listNotebookItems(const std::string& notebookId);

  private:
    Database& database_;
};

}  // namespace korvane
