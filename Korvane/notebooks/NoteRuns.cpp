#include "Korvane/notebooks/NoteRuns.h"

namespace korvane {

const std::vector<StyledRun>& NoteRuns::runs() const {
    // call_once renders once even when threads ask together; later calls reuse runs_.
    std::call_once(read_, [this] { runs_ = renderMarkdown(text_, MarkdownSyntax::note); });
    return runs_;
}

}  // namespace korvane
