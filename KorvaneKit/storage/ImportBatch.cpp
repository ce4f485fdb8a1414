#include "KorvaneKit/storage/ImportBatch.h"

#include "KorvaneKit/platform/Logger.h"

namespace korvane {

ImportBatch::ImportBatch(DataService& dataService, std::chrono::milliseconds lockPause)
    : dataService_(dataService), lockPause_(lockPause) {
    try {
        // Inside the batch's transaction every upsert keeps a statement journal of the pages it
        // changes (its triggers may fail), which grows past SQLite's in-memory limit with every
        // row and went to a temporary file: some thirty writes to disk for each row stored.
        dataService_.execute("PRAGMA temp_store = MEMORY;");
    } catch (const std::exception&) {
        // The journals then go to temporary files, as before.
    }
    try {
        // The service keeps the value for every save of the run.
        dataService_.getRedactSecretsEnabled();
    } catch (const std::exception&) {
        // The saves then read it themselves, and redact when they cannot.
    }
    try {
        // The key of derived identifiers is made (and committed) before the first transaction,
        // so that every process keeps it for the run rather than rereading it for each row.
        dataService_.derivedHistoryID(std::string(), std::string());
    } catch (const std::exception&) {
        // The saves then make or read it themselves.
    }
    transaction_.emplace(dataService_.database());
}

bool ImportBatch::add(const HistoryItem& item, const std::vector<std::string>& formerIDs,
                      const std::optional<std::string>& listedCommand,
                      std::optional<int64_t> sameEntriesBefore, ListedNeighbours listedNeighbours) {
    if (!transaction_) {
        try {
            transaction_.emplace(dataService_.database());
        } catch (const std::exception& error) {
            // Without a transaction the rows would be written one by one, outside the
            // batch's guarantees; the run stops with everything before this row committed.
            Logger::application().error("import could not begin a transaction: {}",
                                        Public(error.what()));
            throw ImportBatchError(error.what(), committedRows_, 1);
        }
    }
    bool stored = false;
    try {
        stored = dataService_
                     .saveImportedHistory(item, formerIDs, listedCommand, sameEntriesBefore,
                                          listedNeighbours)
                     .has_value();
    } catch (const std::exception& error) {
        // Some failures (a full disk, an I/O error) make SQLite roll back the whole
        // transaction, taking the rows saved since the last commit with it.
        if (!transaction_->isOpen()) {
            Logger::application().error("import lost its transaction while saving: {}",
                                        Public(error.what()));
            throw ImportBatchError(error.what(), committedRows_, pendingRows() + 1);
        }
        throw RowNotStoredError(error.what());
    }
    if (stored) {
        ++rows_;
    }
    if (++rowsSinceMark_ == rowsPerCommit) {
        commitAtMark();
    }
    return stored;
}

void ImportBatch::passOver() {
    if (++rowsSinceMark_ < rowsPerCommit) {
        return;
    }
    if (transaction_) {
        commitAtMark();
    } else {
        rowsSinceMark_ = 0;  // nothing written since the last mark, and no lock held
    }
}

void ImportBatch::commitAtMark() {
    rowsSinceMark_ = 0;
    try {
        transaction_->commit();
    } catch (const std::exception& error) {
        if (!transaction_->isOpen()) {
            Logger::application().error("import commit failed: {}", Public(error.what()));
            throw ImportBatchError(error.what(), committedRows_, pendingRows());
        }
        // The transaction is still open (the database stayed busy through every retry): its
        // rows stay in it and the next commit takes them along.
        Logger::application().notice("import commit postponed: {}", Public(error.what()));
        return;
    }
    const bool stored = rows_ > committedRows_;
    committedRows_ = rows_;
    transaction_.reset();  // the next row begins the next one, after the pause
    if (stored) {
        dataService_.postHistoryChanged();
    }
    leaveWriteLockToWaitingWriters(dataService_.database(), lockPause_);
}

void ImportBatch::finish() {
    if (transaction_) {
        try {
            transaction_->commit();
        } catch (const std::exception& error) {
            Logger::application().error("import final commit failed: {}", Public(error.what()));
            transaction_.reset();  // rolls back what is left of it
            throw ImportBatchError(error.what(), committedRows_, pendingRows());
        }
        transaction_.reset();
    }
    committedRows_ = rows_;
    dataService_.postHistoryChanged();
    try {
        dataService_.optimizeFullTextIndex();
    } catch (const std::exception& error) {
        Logger::application().notice("import could not optimize the index: {}",
                                     Public(error.what()));
    }
    try {
        dataService_.truncateWriteAheadLog();
    } catch (const std::exception& error) {
        Logger::application().notice("import could not truncate the log: {}", Public(error.what()));
    }
}

}  // namespace korvane
