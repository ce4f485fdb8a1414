#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include "KorvaneKit/support/Date.h"

namespace korvane {

// Identifiers of history records, derived from the command's start time, host, session and
// number, so that the same command stored twice (in any process, on any day) meets its own
// row. Identifiers sort as texts in the order of their start times.
namespace ObjectID {

// 24 lower-case hex digits: the start second's low 32 bits, the low 24 bits of the host's and
// of the session's string hash, and the low 16 bits of `commandId`, each big-endian.
std::string generate(Date date, std::string_view sessionId, int64_t commandId,
                     std::string_view hostName);

// The identifier of a record whose own identifier `id` holds a different command: `id`, "-"
// and 16 lower-case hex digits of a 64-bit BLAKE2b hash of every byte of the command keyed
// with `key` (the database's own, see SettingsStore::derivedIDKey()), so that two commands
// practically never derive the same one and nobody without the key can test a guess of the
// command against it. `command` must be the text as stored (redacted): nothing derived from
// what redaction removed may ever be stored. It sorts right after `id`, and the same command
// always derives the same identifier from the same one in the same database.
std::string derived(std::string_view id, std::string_view command, std::string_view key);

// The identifier earlier versions derived: an unkeyed 64-bit FNV-1a hash of the command as
// typed. Only for finding rows they stored; never store or send it.
std::string unkeyedDerived(std::string_view id, std::string_view command);

// The text hash that identifiers use: the same function, over the same UTF-16 code units, as
// the string hash of the system's first platform, so that identifiers agree across platforms.
uint64_t stringHash(std::string_view utf8);

}  // namespace ObjectID

}  // namespace korvane
