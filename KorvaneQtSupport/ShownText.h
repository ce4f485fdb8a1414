#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace korvane {

// A stored text as a view shows it, and the way back: the shown text may write characters
// otherwise ("<U+202E>" for a direction control), add some (directional isolates, a line break
// between pieces of a long line, a break where a label wraps), collapse some (a CR LF that the
// editor takes as one line break) or stand one mark for many ("…"). Each view builds the shown
// text with this, so that a selection of what is shown copies the exact stored characters of
// the range it covers.
class ShownText {
  public:
    // Shown as stored.
    ShownText() = default;
    explicit ShownText(const QString& stored);

    // Builds a shown text from the stored one, front to back.
    class Builder;

    const QString& text() const { return shown_; }
    const QString& stored() const { return stored_; }
    // Where a selection that starts / ends at `position` of the shown text (0 to its length)
    // starts / ends in the stored text: one that takes part of a unit takes the whole unit.
    qsizetype storedStart(qsizetype position) const;
    qsizetype storedEnd(qsizetype position) const;
    // The stored characters of the shown range between `start` and `end`, in either order.
    QString storedText(qsizetype start, qsizetype end) const;

    // `next`, built from text(), shown instead: its positions map back through both steps.
    ShownText then(ShownText next) const;

    // The common steps, each mapping only what it changes:
    // Direction controls written visibly ("<U+202E>"), so that they cannot reorder the text.
    static ShownText writtenControls(const QString& stored);
    // Line ends as a text editor's document holds them: a CR LF pair, a lone CR and a
    // paragraph separator (and the document's own frame marks) each as one "\n".
    static ShownText documentLineEnds(const QString& stored);

  private:
    friend class Builder;
    // A part of the shown text and the stored characters it stands for.
    struct Segment {
        qsizetype shownStart = 0;
        qsizetype shownLength = 0;
        qsizetype storedStart = 0;
        qsizetype storedLength = 0;
        // Each shown character is the stored one at the same offset.
        bool characterwise = true;
    };
    using Step = std::vector<Segment>;
    // The segment that holds `position` of a step's shown text, for a selection's start
    // (`atEnd` false) or end.
    static qsizetype mapped(const Step& step, qsizetype position, bool atEnd);
    qsizetype map(qsizetype position, bool atEnd) const;

    QString stored_;
    QString shown_;
    // From the stored text to the shown one, each step shown by the next; empty when both
    // texts are the same.
    std::vector<Step> steps_;
};

// Builds a shown text from the stored one, front to back.
class ShownText::Builder {
  public:
    explicit Builder(const QString& stored);
    // The next `length` stored characters are shown as they are.
    void keep(qsizetype length);
    // The next `length` stored characters are shown as `shown`, one unit: a selection
    // that takes part of it takes all of them.
    void replace(qsizetype length, QStringView shown);
    // `shown` stands for no stored character.
    void add(QStringView shown);
    qsizetype storedPosition() const { return stored_; }
    const QString& storedText() const { return result_.stored_; }
    // The stored characters not yet passed are shown as they are.
    ShownText finish() &&;

  private:
    void append(qsizetype storedLength, QStringView shown, bool characterwise);

    ShownText result_;
    qsizetype stored_ = 0;
};

}  // namespace korvane
