#pragma once

#include <QString>

#include "Korvane/shared/views/StoredTextLabel.h"

namespace korvane {

// A plain-text label that shows a long text cut in the middle ("/home/ann/…/src/app") to
// fit its width in at most `maxLines` lines, with the whole text as its tooltip. It never
// asks for more width than it gets, so a long path cannot widen its column. Direction controls
// are written visibly and the text reads left to right; a copy of a selection (by key, the
// Edit menu, the context menu or the X11 selection) gives the stored characters it covers, the
// whole cut part for a selected "…".
class MiddleElidedLabel : public StoredTextLabel {
    Q_OBJECT

  public:
    explicit MiddleElidedLabel(int maxLines = 1, QWidget* parent = nullptr);

    // The stored text to show.
    void setFullText(const QString& text);
    const QString& fullText() const { return storedText(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ > 1; }
    int heightForWidth(int width) const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void relayout();
    int linesFor(int width) const;

    // The whole text as written for showing, before it is cut to fit.
    QString full_;
    // From the stored text to what the label shows.
    ShownText written_;
    int maxLines_;
};

}  // namespace korvane
