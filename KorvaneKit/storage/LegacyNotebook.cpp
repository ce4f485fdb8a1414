// The read side of the legacy notebook tables, which only the first-run migration still reads.

#include "KorvaneKit/storage/LegacyNotebook.h"

namespace korvane {
namespace {

// The cell at `index`, or NULL when the row is shorter.
DatabaseValue cell(const std::vector<DatabaseValue>& row, size_t index) {
    // A short row reads as NULL, so fromRow gives the field's default instead of reading past the
    // end. For example, a six-cell notebook row yields no folder.
    return index < row.size() ? row[index] : DatabaseValue();
}

// A Number above 0; everything else, negative numbers included, is not deleted.
bool deletedFlag(const DatabaseValue& value) {
    // number() is empty for NULL or a cell of another kind. So 1 or 2 count as deleted, while 0,
    // -1 and NULL do not.
    const auto number = value.number();
    return number && *number > 0;
}

}  // namespace

NotebookV0::NotebookV0(std::string id, std::string name, Date updated,
                       std::optional<Date> uploadedTimestamp, std::optional<std::string> ckRecordId,
                       bool deleted, std::optional<std::string> folder)
    : name(std::move(name)),
      updated(updated),
      uploadedTimestamp(uploadedTimestamp),
      ckRecordId(std::move(ckRecordId)),
      deleted(deleted),
      folder(std::move(folder)),
      id_(std::move(id)) {}

NotebookV0 NotebookV0::fromRow(const std::vector<DatabaseValue>& row) {
    // Cells are read by position in the column order of listNotebooks' SELECT. A NULL `updated`
    // takes the time of reading, so two reads of the same row can give different dates.
    return NotebookV0(cell(row, 0).text().value_or(""), cell(row, 1).text().value_or(""),
                      cell(row, 2).date().value_or(dateNow()), cell(row, 3).date(),
                      cell(row, 4).text(), deletedFlag(cell(row, 5)), cell(row, 6).text());
}

NotebookRowV0::NotebookRowV0(std::string id, int64_t itemOrder, std::string text, int64_t type,
                             std::optional<Date> uploadedTimestamp,
                             std::optional<std::string> ckRecordId, bool deleted)
    : itemOrder(itemOrder),
      text(std::move(text)),
      type(type),
      uploadedTimestamp(uploadedTimestamp),
      ckRecordId(std::move(ckRecordId)),
      deleted(deleted),
      id_(std::move(id)) {}

NotebookRowV0 NotebookRowV0::fromRow(const std::vector<DatabaseValue>& row) {
    // Same positional order as listNotebookItems' SELECT. itemOrder and type fall back to 0 and
    // text to the empty string.
    return NotebookRowV0(cell(row, 0).text().value_or(""), cell(row, 1).number().value_or(0),
                         cell(row, 2).text().value_or(""), cell(row, 3).number().value_or(0),
                         cell(row, 4).date(), cell(row, 5).text(), deletedFlag(cell(row, 6)));
}

std::vector<NotebookV0> LegacyNotebookReader::listNotebooks(bool orderByUpdated,
                                                            bool includeDeleted) {
    std::string sql = R"sql(SELECT id, name, updated, uploadedTimestamp, ckRecordId, deleted, folder
FROM notebook
WHERE )sql";
    // Only fixed texts are appended, so the two flags choose among four statements. The OR needs
    // no parentheses because it forms the whole condition.
    sql += includeDeleted ? "TRUE" : "deleted is NULL OR deleted = 0";
    sql += "\nORDER BY ";
    // NOCASE folds only ASCII letters, so names differing in other letters' case sort apart.
    sql += orderByUpdated ? "updated DESC" : "name COLLATE NOCASE ASC";
    const DatabaseResult result = database_.execute(sql, {});
    std::vector<NotebookV0> notebooks;
    notebooks.reserve(result.rows.size());
    for (const auto& row : result.rows) {
        notebooks.push_back(NotebookV0::fromRow(row));
    }
    return notebooks;
}

std::vector<NotebookRowV0> LegacyNotebookReader::listNotebookItems(const std::string& notebookId) {
    // Unlike listNotebooks, deleted rows are always left out here. The notebook id is bound as a
    // parameter rather than spliced into the text.
    const DatabaseResult result = database_.execute(
        R"sql(SELECT id, itemOrder, text, type, uploadedTimestamp, ckRecordId, deleted
FROM notebookRow
WHERE notebookId = ? AND (deleted is NULL OR deleted = 0)
ORDER BY itemOrder ASC)sql",
        {DatabaseValue::fromString(notebookId)});
    std::vector<NotebookRowV0> rows;
    rows.reserve(result.rows.size());
    for (const auto& row : result.rows) {
        rows.push_back(NotebookRowV0::fromRow(row));
    }
    return rows;
}

}  // namespace korvane
