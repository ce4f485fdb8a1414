#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/storage/HighlightedStringPart.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// One command that a shell ran, with its context: the fifteen columns of the history table,
// plus display values split at the search's highlight markers. Those are computed when asked
// for (an import makes a million items and displays none). Only ckRecordId and deleted may
// change after construction.
class HistoryItem {
  public:
    HistoryItem(std::string id, int64_t histId, std::string cmd, std::optional<Date> timestamp,
                std::string pwd, std::string sessionId, std::string user, std::string host,
                std::optional<int64_t> exitCode, std::string toPwd, std::optional<int64_t> elapsed,
                std::string shell, std::optional<Date> uploadedTimestamp = std::nullopt,
                std::optional<std::string> ckRecordId = std::nullopt, bool deleted = false);

    // The record that a shell hook's report of one command makes. Its identifier comes from
    // the start time, host, session and the low 16 bits of `number` (higher bits, when set,
    // are appended to the session text as "#<number >> 16" for the identifier only);
    // `elapsed` is the duration in whole seconds, negative durations counting as 0.
    static HistoryItem recorded(std::string command, std::string shell, std::string session,
                                int64_t number, Date start,
                                std::optional<int64_t> durationMilliseconds,
                                std::optional<int64_t> exitCode, std::string pwd, std::string toPwd,
                                std::string user, std::string host);

    const std::string& id() const { return id_; }
    int64_t histId() const { return histId_; }
    const std::string& cmd() const { return cmd_; }
    const std::optional<Date>& timestamp() const { return timestamp_; }
    const std::string& pwd() const { return pwd_; }
    const std::string& sessionId() const { return sessionId_; }
    const std::string& user() const { return user_; }
    const std::string& host() const { return host_; }
    const std::optional<int64_t>& exitCode() const { return exitCode_; }
    const std::string& toPwd() const { return toPwd_; }
    const std::optional<int64_t>& elapsed() const { return elapsed_; }
    const std::string& shell() const { return shell_; }
    const std::optional<Date>& uploadedTimestamp() const { return uploadedTimestamp_; }
    const std::optional<std::string>& ckRecordId() const { return ckRecordId_; }
    bool deleted() const { return deleted_; }

    void setCkRecordId(std::optional<std::string> value) { ckRecordId_ = std::move(value); }
    void setDeleted(bool value) { deleted_ = value; }

    std::vector<HighlightedStringPart> cmdHighlighted() const {
        return HighlightedStringPart::parts(cmd_);
    }
    std::string cmdCleaned() const { return HighlightedStringPart::cleaned(cmd_); }
    std::vector<HighlightedStringPart> pwdHighlighted() const {
        return HighlightedStringPart::parts(pwd_);
    }
    std::string pwdCleaned() const { return HighlightedStringPart::cleaned(pwd_); }
    std::vector<HighlightedStringPart> lognameHighlighted() const {
        return HighlightedStringPart::parts(user_);
    }
    std::string lognameCleaned() const { return HighlightedStringPart::cleaned(user_); }
    std::vector<HighlightedStringPart> hostnameHighlighted() const {
        return HighlightedStringPart::parts(host_);
    }
    std::string hostnameCleaned() const { return HighlightedStringPart::cleaned(host_); }

  private:
    std::string id_;
    int64_t histId_;
    std::string cmd_;
    std::optional<Date> timestamp_;
    std::string pwd_;
    std::string sessionId_;
    std::string user_;
    std::string host_;
    std::optional<int64_t> exitCode_;
    std::string toPwd_;
    std::optional<int64_t> elapsed_;
    std::string shell_;
    std::optional<Date> uploadedTimestamp_;
    std::optional<std::string> ckRecordId_;
    bool deleted_;
};

}  // namespace korvane
