#pragma once

#include <QLabel>
#include <QString>

namespace korvane {

// A plain-text label that shows a long text cut in the middle ("/home/ann/…/src/app") to
// fit its width in at most `maxLines` lines, with the whole text as its tooltip. It never
// asks for more width than it gets, so a long path cannot widen its column.
class MiddleElidedLabel : public QLabel {
    Q_OBJECT

  public:
    explicit MiddleElidedLabel(int maxLines = 1, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ > 1; }
    int heightForWidth(int width) const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void relayout();
    int linesFor(int width) const;

    QString full_;
    int maxLines_;
};

}  // namespace korvane
