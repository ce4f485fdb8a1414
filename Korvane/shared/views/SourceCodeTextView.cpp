#include "Korvane/shared/views/SourceCodeTextView.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>

#include "Korvane/shared/views/Icons.h"

namespace korvane {
namespace {

// The text label inside a scroll area as tall as the label needs for its width, up to `lines`
// of its lines.
class CappedScrollArea : public QScrollArea {
  public:
    CappedScrollArea(QLabel* label, int lines, QWidget* parent)
        : QScrollArea(parent), label_(label), lines_(lines) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setWidget(label);
        viewport()->setAutoFillBackground(false);
        label->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int cap = lines_ * label_->fontMetrics().lineSpacing();
        const int needed = label_->heightForWidth(std::max(1, width));
        if (needed <= cap) {
            return needed;
        }
        return cap;
    }
    QSize sizeHint() const override {
        const QSize hint = label_->sizeHint();
        return {hint.width(), heightForWidth(hint.width())};
    }
    QSize minimumSizeHint() const override {
        return {label_->fontMetrics().averageCharWidth() * 8, label_->fontMetrics().lineSpacing()};
    }

  private:
    QLabel* label_;
    int lines_;
};

}  // namespace

SourceCodeTextView::SourceCodeTextView(const QString& text, const std::optional<QString>& emptyText,
                                       Clock& clock, QWidget* parent)
    : QWidget(parent),
      text_(text),
      emptyText_(emptyText),
      feedback_(clock),
      label_(new QLabel(this)),
      button_(new QToolButton(this)) {
    // Never rich text: a stored "<img …>" must appear as written.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label_->setFocusPolicy(Qt::StrongFocus);
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setWeight(QFont::DemiBold);
    label_->setFont(font);

    const QString copyTitle = tr("Copy to Clipboard");
    button_->setAutoRaise(true);
    button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button_->setIcon(icons::copy());
    button_->setIconSize(QSize(14, 14));
    button_->setToolTip(copyTitle);
    button_->setAccessibleName(copyTitle);
    showText();
    connect(button_, &QToolButton::clicked, this, &SourceCodeTextView::copyAll);
    connect(&feedback_, &CopyFeedback::copiedChanged, this, &SourceCodeTextView::showCopied);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->setSpacing(5);
    layout->addWidget(label_, 1, Qt::AlignTop);
    layout->addWidget(button_, 0, Qt::AlignTop);
}

void SourceCodeTextView::setMaximumLines(int lines) {
    if (scroll_ != nullptr) {
        return;
    }
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    const int position = layout->indexOf(label_);
    layout->removeWidget(label_);
    scroll_ = new CappedScrollArea(label_, lines, this);
    layout->insertWidget(position, scroll_, 1);
}

void SourceCodeTextView::setText(const QString& text) {
    if (text != text_) {
        text_ = text;
        showText();
    }
}

void SourceCodeTextView::showText() {
    const bool empty = text_.isEmpty();
    // A block copied with its final line break shows no empty line for it.
    label_->setText(empty && emptyText_ ? *emptyText_
                                        : (text_.endsWith('\n') ? text_.chopped(1) : text_));
    QPalette palette = label_->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(empty ? 0.6f : 0.8f);
    palette.setColor(QPalette::WindowText, color);
    label_->setPalette(palette);
    button_->setAccessibleDescription(codeBlockHint(text_));
}

void SourceCodeTextView::copyAll() {
    // The whole text, also when empty; the placeholder is never copied.
    QGuiApplication::clipboard()->setText(text_);
    feedback_.copiedNow();
}

void SourceCodeTextView::showCopied(bool copied) {
    button_->setIcon(copied ? icons::checkmark() : icons::copy());
}

void SourceCodeTextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor grey(Qt::gray);
    grey.setAlphaF(0.1f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(grey);
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
}

}  // namespace korvane
