#include "KorvaneKit/storage/DeletedEntries.h"

#include <sodium.h>

#include <array>

#include "KorvaneKit/storage/CommandTextChunks.h"
#include "KorvaneKit/storage/KeyedHash.h"
#include "KorvaneKit/storage/SecretRedactor.h"
#include "KorvaneKit/storage/ShellName.h"

namespace korvane {
namespace {

// The command as a fingerprint takes it: with its secrets redacted, whatever the redaction
// switch says. The key lies in the same database file, so whoever holds the file could test a
// guessed command against a fingerprint; a guessed password then confirms nothing. Commands that
// differ only in a secret meet in one fingerprint, which at most keeps one such entry of a
// listing from being imported again.
std::string fingerprinted(std::string_view command) {
    return SecretRedactor::redact(command);
}

}  // namespace

std::string DeletedEntries::hexHash(const std::string& message) {
    const std::array<unsigned char, 16> digest = keyedHash(message, settings_.derivedIDKey());
    std::string hex(digest.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    hex.pop_back();
    return hex;
}

std::string DeletedEntries::fingerprint(std::string_view shell, int64_t second,
                                        std::string_view command) {
    // The label keeps these hashes apart from the identifiers derived with the same key; the
    // NULs keep the three parts apart.
    std::string message = "deleted history entry";
    message += '\0';
    message += shell;
    message += '\0';
    message += std::to_string(second);
    message += '\0';
    message += command;
    return hexHash(message);
}

std::string DeletedEntries::runFingerprint(std::string_view host, std::string_view shell,
                                           std::string_view command) {
    std::string message = "deleted history run";
    message += '\0';
    message += host;
    message += '\0';
    message += ShellName::of(shell);
    message += '\0';
    message += command;
    return hexHash(message);
}

void DeletedEntries::remember(const std::vector<std::string>& ids) {
    for (const CommandTextChunk& chunk : commandTextChunks(ids)) {
        const DatabaseResult rows = database_.execute(
            "SELECT id, shell, \"timestamp\", cmd, host FROM history WHERE deleted IS NOT 1 AND "
            "cmd IS NOT NULL AND id IN (" +
                chunk.placeholders,
            chunk.values);
        for (const auto& row : rows.rows) {
            const std::string shell = row[1].text().value_or("");
            const std::string command = row[3].text().value_or("");
            const std::string kept = fingerprinted(command);
            database_.execute("REPLACE INTO history_deleted_run (id, fingerprint) VALUES (?, ?)",
                              {row[0], DatabaseValue::fromString(runFingerprint(
                                           row[4].text().value_or(""), shell, kept))});
            const std::optional<int64_t> second = row[2].number();
            if (!second) {
                continue;
            }
            // By the shell's name: entries of one shell named by another path meet it too.
            database_.execute("REPLACE INTO history_deleted_entry (id, fingerprint) VALUES (?, ?)",
                              {row[0], DatabaseValue::fromString(
                                           fingerprint(ShellName::of(shell), *second, kept))});
        }
    }
}

int64_t DeletedEntries::count(std::string_view shell, int64_t second, std::string_view command) {
    // Without a deleted entry there is nothing to match: no command to redact, no key to read.
    if (database_.execute("SELECT 1 FROM history_deleted_entry LIMIT 1").rows.empty()) {
        return 0;
    }
    // Earlier versions kept the command as stored, the shell first as the row gave it, then by
    // its name: their fingerprints still hold their entries.
    const DatabaseResult result = database_.execute(
        "SELECT count(*) FROM history_deleted_entry WHERE fingerprint IN (?, ?, ?)",
        {DatabaseValue::fromString(
             fingerprint(ShellName::of(shell), second, fingerprinted(command))),
         DatabaseValue::fromString(fingerprint(ShellName::of(shell), second, command)),
         DatabaseValue::fromString(fingerprint(shell, second, command))});
    return result.rows.empty() ? 0 : result.rows[0][0].number().value_or(0);
}

int64_t DeletedEntries::countRuns(std::string_view host, std::string_view shell,
                                  std::string_view command) {
    // Without a deleted run there is nothing to match, and no key to read: a database that has
    // none yet (read-only, say) is not written to for it.
    if (database_.execute("SELECT 1 FROM history_deleted_run LIMIT 1").rows.empty()) {
        return 0;
    }
    // Earlier versions kept the command as stored.
    const DatabaseResult result = database_.execute(
        "SELECT count(*) FROM history_deleted_run WHERE fingerprint IN (?, ?)",
        {DatabaseValue::fromString(runFingerprint(host, shell, fingerprinted(command))),
         DatabaseValue::fromString(runFingerprint(host, shell, command))});
    return result.rows.empty() ? 0 : result.rows[0][0].number().value_or(0);
}

}  // namespace korvane
