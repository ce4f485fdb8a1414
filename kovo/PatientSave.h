#pragma once

#include <chrono>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneKit/storage/Transactions.h"

namespace kovo {

// Saves one command as DataService::saveHistory does, trying again for up to `lockWait`
// while another process holds the database's write lock. A large `kovo import` holds that
// lock batch after batch, with short gaps between them; when many shells record at once,
// or the machine is slow, a writer can miss gap after gap for longer than one statement's
// busy retries last (about 26 s), and the command would be lost. Any other failure, and a
// lock still held at the end of the wait, is thrown as it came.
void saveHistoryWaitingForWriteLock(
    korvane::DataService& service, const korvane::HistoryItem& item,
    std::chrono::milliseconds lockWait = korvane::WriteTransaction::defaultLockWait);

}  // namespace kovo
