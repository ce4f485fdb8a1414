/*
 * Builds the legacy source from two lambdas that capture the DataService by reference: one lists
 * the notebooks, the other lists one notebook's rows.
 */
#include "KorvaneKit/notebooks/LegacyNotebookSource.h"

#include "KorvaneKit/storage/DataService.h"

namespace korvane {

LegacyNotebookSource LegacyNotebookSource::of(DataService& service) {
    return {
        [&service] { return service.listNotebooks(false, true); },
        [&service](const std::string& id) { return service.listNotebookItems(id); },
    };
}

}  // namespace korvane
