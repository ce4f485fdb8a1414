#pragma once

#include <QString>
#include <vector>

namespace korvane {

// A stored text as it is shown to a user: every direction control (KorvaneKit's
// isDirectionControl) written as "<U+202E>", as `kovo search` writes it on a terminal, so that
// it cannot reorder what is read. Shown text maps back to the stored one, so that a copy of
// what was selected gives the exact characters.
class VisibleText {
  public:
    VisibleText() = default;
    explicit VisibleText(const QString& stored);

    // `stored` with its direction controls written visibly; a text without them is returned as
    // it is.
    static QString shown(const QString& stored);

    const QString& text() const { return shown_; }
    const QString& stored() const { return stored_; }
    // Where a selection that starts / ends at `position` of the shown text (0 to its length)
    // starts / ends in the stored text: a selection that takes part of a written control takes
    // the whole control.
    qsizetype storedStart(qsizetype position) const;
    qsizetype storedEnd(qsizetype position) const;
    // The stored characters of the shown range [start, end).
    QString storedText(qsizetype start, qsizetype end) const;

  private:
    QString stored_;
    QString shown_;
    // For each position of the shown text, the stored position of the character it comes
    // from; one more at the end, the stored length. Empty when both texts are the same.
    std::vector<qsizetype> origins_;
};

}  // namespace korvane
