#pragma once

#include <functional>
#include <string>
#include <vector>

#include "KorvaneKit/storage/LegacyNotebook.h"

namespace korvane {

class DataService;

// Where the copy of the legacy notebooks reads them: every notebook (deleted ones included,
// by name) and the rows of one. Called on the notebook store's writer thread; may throw.
struct LegacyNotebookSource {
    std::function<std::vector<NotebookV0>()> listNotebooks;
    std::function<std::vector<NotebookRowV0>(const std::string& notebookId)> listNotebookItems;

    // The legacy tables of the shared database; `service` must outlive the copy.
    static LegacyNotebookSource of(DataService& service);
};

}  // namespace korvane
