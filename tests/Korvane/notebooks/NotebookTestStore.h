#pragma once

// A loaded notebook store in a temporary folder with an undo manager, as a window gives it,
// and the folders and notebooks the tests of the notebook models start from.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Korvane/shell/ApplicationNotebooks.h"
#include "KorvaneKit/notebooks/Folder.h"
#include "main/GuiTestSupport.h"
#include "support/TemporaryDirectory.h"

namespace korvane::testing {

class NotebookTestStore {
  public:
    // The store in a temporary folder, or at `path`.
    explicit NotebookTestStore(const std::filesystem::path& path = {})
        : notebooks_(path.empty() ? folder_ / "data.store" : path) {
        EXPECT_TRUE(eventually([&] { return notebooks_.isLoaded(); }));
        store().setUndoManager(undo_);
    }

    NotebookStore& store() { return notebooks_.store(); }
    UndoManager& undo() { return *undo_; }

    std::shared_ptr<Folder> folder(const std::string& name) {
        auto folder = std::make_shared<Folder>(name);
        store().insert(folder);
        return folder;
    }
    // A notebook in `in` (none: at the top), in the trash when `trashed`.
    std::shared_ptr<Notebook> notebook(const std::string& name,
                                       const std::shared_ptr<Folder>& in = nullptr,
                                       bool trashed = false) {
        auto notebook = std::make_shared<Notebook>(name);
        store().insert(notebook);
        store().performChange([&] {
            notebook->setFolder(in);
            notebook->setTrashed(trashed);
        });
        return notebook;
    }

    // Runs `setup` without the undo manager, so that it is no undo step of the case.
    void withoutUndo(const std::function<void()>& setup) {
        store().setUndoManager(nullptr);
        setup();
        store().setUndoManager(undo_);
    }

  private:
    TemporaryDirectory folder_;
    ApplicationNotebooks notebooks_;
    std::shared_ptr<UndoManager> undo_ = std::make_shared<UndoManager>();
};

}  // namespace korvane::testing
