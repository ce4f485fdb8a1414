#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "KorvaneKit/notebooks/NotebookStore.h"

namespace korvane::screenshots {

// The small deterministic history that every scene shows: a few thousand rows of the
// benchmarks' generator (fixed seed) and the awkward rows a page must show as plain text.
struct ScreenshotFixture {
    // The number of generated rows.
    static constexpr int64_t generatedRows = 3000;
    static constexpr uint64_t seed = 20240607;

    // The awkward commands, newest last: markup, a long line, several lines, combining
    // accents and emoji, a redacted secret.
    static const std::vector<std::string>& awkwardCommands();

    // Writes the fixture database (db.sqlite) into the database folder of `container`,
    // replacing any there, and returns the fixture's clock: a minute after the
    // newest row.
    static std::chrono::system_clock::time_point write(const std::filesystem::path& container);

    // Fills an empty notebook store: folders "Deploy", "Dotfiles" and "Work", notebooks in
    // them and outside any, and two in Recently Deleted.
    static void writeNotebooks(NotebookStore& store);
};

}  // namespace korvane::screenshots
