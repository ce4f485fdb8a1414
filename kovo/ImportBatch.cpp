#include "kovo/ImportBatch.h"

#include <thread>

#include "KorvaneKit/platform/Logger.h"

namespace kovo {

using korvane::DataService;
using korvane::Logger;
using korvane::Public;

ImportBatch::ImportBatch(DataService& dataService, std::chrono::milliseconds lockPause)
    : dataService_(dataService), lockPause_(lockPause) {
    try {
        // The service keeps the value for every save of the run.
        dataService_.getRedactSecretsEnabled();
    } catch (const std::exception&) {
        // The saves then read it themselves, and redact when they cannot.
    }
    dataService_.beginImmediateTransaction();
    transactionOpen_ = true;
}

void ImportBatch::add(const korvane::HistoryItem& item) {
    if (!transactionOpen_) {
        try {
            dataService_.beginImmediateTransaction();
        } catch (const std::exception& error) {
            // Without a transaction the rows would be written one by one, outside the
            // batch's guarantees; the run stops with everything before this row committed.
            Logger::application().error("import could not begin a transaction: {}",
                                        Public(error.what()));
            throw ImportBatchError(error.what(), committedRows_, 1);
        }
        transactionOpen_ = true;
    }
    try {
        dataService_.saveHistory(item);
    } catch (const std::exception& error) {
        // Some failures (a full disk, an I/O error) make SQLite roll back the whole
        // transaction, taking the rows saved since the last commit with it.
        if (!dataService_.isInTransaction()) {
            Logger::application().error("import lost its transaction while saving: {}",
                                        Public(error.what()));
            throw ImportBatchError(error.what(), committedRows_, pendingRows() + 1);
        }
        throw RowNotStoredError(error.what());
    }
    ++rows_;
    if (rows_ % rowsPerCommit == 0) {
        commitAtMark();
    }
}

void ImportBatch::commitAtMark() {
    try {
        dataService_.commitTransaction();
    } catch (const std::exception& error) {
        if (!dataService_.isInTransaction()) {
            Logger::application().error("import commit failed: {}", Public(error.what()));
            throw ImportBatchError(error.what(), committedRows_, pendingRows());
        }
        // The transaction is still open (the database stayed busy through every retry): its
        // rows stay in it and the next commit takes them along.
        Logger::application().notice("import commit postponed: {}", Public(error.what()));
        return;
    }
    committedRows_ = rows_;
    transactionOpen_ = false;  // the next row begins the next one, after the pause
    DataService::postHistoryChanged();
    std::this_thread::sleep_for(lockPause_);
}

void ImportBatch::finish() {
    if (transactionOpen_) {
        try {
            dataService_.commitTransaction();
        } catch (const std::exception& error) {
            Logger::application().error("import final commit failed: {}", Public(error.what()));
            if (dataService_.isInTransaction()) {
                try {
                    dataService_.rollbackTransaction();
                } catch (const std::exception&) {
                    // The first error is the one to report.
                }
            }
            throw ImportBatchError(error.what(), committedRows_, pendingRows());
        }
    }
    committedRows_ = rows_;
    DataService::postHistoryChanged();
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

}  // namespace kovo
