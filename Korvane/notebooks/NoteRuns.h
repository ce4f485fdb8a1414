#pragma once

#include <QString>
#include <mutex>
#include <utility>
#include <vector>

#include "Korvane/inspector/MarkdownRuns.h"

namespace korvane {

// A note's text as styled runs, read from its Markdown once, when they are first asked for,
// on whichever thread asks: a long note is read on the thread that lays it out, never on the
// window's while its row waits.
class NoteRuns {
  public:
    explicit NoteRuns(QString text = {}) : text_(std::move(text)) {}
    NoteRuns(const NoteRuns&) = delete;
    NoteRuns& operator=(const NoteRuns&) = delete;

    const QString& text() const { return text_; }
    const std::vector<StyledRun>& runs() const;

  private:
    const QString text_;
    mutable std::once_flag read_;
    mutable std::vector<StyledRun> runs_;
};

}  // namespace korvane
