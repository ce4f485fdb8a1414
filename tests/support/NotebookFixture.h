#pragma once

// The notebook store fixture that the notebook tests share: a folder "Ops" with "Deploy" and
// "Backups"; "Alpha", "notebook 9" and "Notebook 10" in no folder; "Old stuff" in Recently
// Deleted. "Deploy" holds rows at orders 2 (link), 0 (note), 1 (command with a placeholder)
// and 5 (trashed), and two placeholders, oldest first: " host " = "example", "host" = "other".

#include <memory>

#include "KorvaneKit/notebooks/NotebookStore.h"

namespace korvane::testing {

struct NotebookFixture {
    std::shared_ptr<Folder> ops;
    std::shared_ptr<Notebook> deploy, backups, alpha, notebook9, notebook10, oldStuff;
    std::shared_ptr<NotebookRow> link, note, command, trashedRow;
    std::shared_ptr<Placeholder> spacedHost, host;

    // Inserts everything into `store` as one change.
    static NotebookFixture insert(NotebookStore& store) {
        NotebookFixture f;
        store.performChange([&] {
            f.ops = std::make_shared<Folder>("Ops");
            store.insert(f.ops);
            const auto notebook = [&](const char* name, const std::shared_ptr<Folder>& folder) {
                auto made = std::make_shared<Notebook>(name);
                store.insert(made);
                made->setFolder(folder);
                return made;
            };
            f.deploy = notebook("Deploy", f.ops);
            f.backups = notebook("Backups", f.ops);
            f.alpha = notebook("Alpha", nullptr);
            f.notebook9 = notebook("notebook 9", nullptr);
            f.notebook10 = notebook("Notebook 10", nullptr);
            f.oldStuff = notebook("Old stuff", nullptr);
            f.oldStuff->setTrashed(true);
            const auto row = [&](int64_t order, const char* text, NotebookRowType type) {
                auto made = std::make_shared<NotebookRow>(order, text, type);
                made->setNotebook(f.deploy);
                store.insert(made);
                return made;
            };
            f.link = row(2, "https://example.com/docs", NotebookRowType::link);
            f.note = row(0, "Check **staging** first", NotebookRowType::note);
            f.command = row(1, "ssh {{host}}", NotebookRowType::command);
            f.trashedRow = row(5, "rm -rf build", NotebookRowType::command);
            f.trashedRow->setTrashed(true);
            const auto placeholder = [&](const char* name, const char* value, double created) {
                auto made = std::make_shared<Placeholder>(name, value);
                made->setCreated(dateFromSecondsSince1970(created));
                made->setNotebook(f.deploy);
                store.insert(made);
                return made;
            };
            f.spacedHost = placeholder(" host ", "example", 1'700'000'000.25);
            f.host = placeholder("host", "other", 1'700'000'000.75);
        });
        return f;
    }
};

}  // namespace korvane::testing
