/*
 * Holds one history record and builds it from a recorded command run. The constructor takes every
 * column's value. recorded() derives the identifier from the start time, the session, the command
 * number and the host, folding any bits of the number above 16 into the session text. It also
 * turns a duration in milliseconds into whole seconds before calling the constructor.
 */
#include "KorvaneKit/storage/HistoryItem.h"

#include <algorithm>

#include "KorvaneKit/storage/ObjectID.h"

namespace korvane {

HistoryItem::HistoryItem(std::string id, int64_t histId, std::string cmd,
                         std::optional<Date> timestamp, std::string pwd, std::string sessionId,
                         std::string user, std::string host, std::optional<int64_t> exitCode,
                         std::string toPwd, std::optional<int64_t> elapsed, std::string shell,
                         std::optional<Date> uploadedTimestamp,
                         std::optional<std::string> ckRecordId, bool deleted)
    : id_(std::move(id)),
      histId_(histId),
      cmd_(std::move(cmd)),
      timestamp_(timestamp),
      pwd_(std::move(pwd)),
      sessionId_(std::move(sessionId)),
      user_(std::move(user)),
      host_(std::move(host)),
      exitCode_(exitCode),
      toPwd_(std::move(toPwd)),
      elapsed_(elapsed),
      shell_(std::move(shell)),
      uploadedTimestamp_(uploadedTimestamp),
      ckRecordId_(std::move(ckRecordId)),
      deleted_(deleted) {}

HistoryItem HistoryItem::recorded(std::string command, std::string shell, std::string session,
                                  int64_t number, Date start,
                                  std::optional<int64_t> durationMilliseconds,
                                  std::optional<int64_t> exitCode, std::string pwd,
                                  std::string toPwd, std::string user, std::string host) {
    // Identifiers keep 16 bits of the command number; the rest goes into the session text so
    // that numbers 65536 apart in one session still get different identifiers.
    std::string identifierSession = session;
    // The unsigned shift catches numbers from 65536 up, and negative ones too. For example, number
    // 70000 in session "s" gives the identifier session "s#1" and the identifier number 70000 &
    // 0xFFFF = 4464.
    if ((static_cast<uint64_t>(number) >> 16) != 0) {
        identifierSession += '#';
        identifierSession += std::to_string(number >> 16);
    }
    std::string id = ObjectID::generate(start, identifierSession, number & 0xFFFF, host);
    std::optional<int64_t> elapsed;
    // A negative duration counts as 0, and division truncates, so 1999 ms becomes 1 second. A
    // missing duration leaves elapsed empty.
    if (durationMilliseconds) {
        elapsed = std::max<int64_t>(*durationMilliseconds, 0) / 1000;
    }
    // histId keeps the full number and sessionId the plain session; only the identifier uses the
    // split form.
    return HistoryItem(std::move(id), number, std::move(command), start, std::move(pwd),
                       std::move(session), std::move(user), std::move(host), exitCode,
                       std::move(toPwd), elapsed, std::move(shell));
}

}  // namespace korvane
