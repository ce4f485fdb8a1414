/*
 * Maps a stored raw number to a row type; any number outside 0, 1 and 2 gives none.
 */
#include "KorvaneKit/notebooks/NotebookRowType.h"

namespace korvane {

std::optional<NotebookRowType> notebookRowTypeFromRaw(int64_t raw) {
    switch (raw) {
        case 0:
            return NotebookRowType::note;
        case 1:
            return NotebookRowType::command;
        case 2:
            return NotebookRowType::link;
        default:
            return std::nullopt;
    }
}

}  // namespace korvane
