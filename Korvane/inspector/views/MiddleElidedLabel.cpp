#include "Korvane/inspector/views/MiddleElidedLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <algorithm>

#include "Korvane/shared/LeftToRightText.h"
#include "Korvane/shared/views/PlainToolTipWidget.h"

namespace korvane {

MiddleElidedLabel::MiddleElidedLabel(int maxLines, QWidget* parent)
    : StoredTextLabel(parent), maxLines_(maxLines) {
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

namespace {

// `elided`, which metrics cut from `full` in the middle, with the way back: its beginning and
// end are full's own, the mark between stands for all that was cut.
ShownText cutInTheMiddle(const QString& full, const QString& elided) {
    if (elided == full) {
        return ShownText(full);
    }
    const qsizetype most = std::min(full.size(), elided.size());
    qsizetype begin = 0;
    while (begin < most && full[begin] == elided[begin]) {
        ++begin;
    }
    qsizetype end = 0;
    while (end < most - begin && full[full.size() - 1 - end] == elided[elided.size() - 1 - end]) {
        ++end;
    }
    ShownText::Builder builder(full);
    builder.keep(begin);
    builder.replace(full.size() - begin - end,
                    QStringView(elided).mid(begin, elided.size() - begin - end));
    return std::move(builder).finish();
}

// `lines` joined by line breaks, with the way back to `text`, which they begin.
ShownText joined(const QString& text, const QStringList& lines) {
    ShownText::Builder builder(text);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (index > 0) {
            builder.add(u"\n");
        }
        builder.keep(lines[index].size());
    }
    // Lines left out for want of room stand for nothing shown.
    builder.replace(text.size() - builder.storedPosition(), {});
    return std::move(builder).finish();
}

}  // namespace

void MiddleElidedLabel::setFullText(const QString& text) {
    if (text == storedText() && !QLabel::text().isEmpty()) {
        return;
    }
    const ShownText written = ShownText::writtenControls(text);
    written_ = written.then(ShownText::documentLineEnds(written.text()));
    full_ = written_.text();
    setPlainToolTip(*this, full_);
    relayout();
    updateGeometry();
}

int MiddleElidedLabel::linesFor(int width) const {
    if (width <= 0) {
        return 1;
    }
    const int advance = fontMetrics().horizontalAdvance(full_);
    return std::clamp((advance + width - 1) / width, 1, maxLines_);
}

QSize MiddleElidedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const int width = std::min(metrics.horizontalAdvance(full_) + 2, 240);
    return {width, heightForWidth(width > 1 ? width : 1)};
}

QSize MiddleElidedLabel::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 4, fontMetrics().lineSpacing()};
}

int MiddleElidedLabel::heightForWidth(int width) const {
    const int margins = contentsMargins().left() + contentsMargins().right();
    return fontMetrics().lineSpacing() * linesFor(width - margins);
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    const int before = text().count('\n') + 1;
    relayout();
    if (text().count('\n') + 1 != before) {
        updateGeometry();
    }
}

void MiddleElidedLabel::relayout() {
    const QFontMetrics metrics = fontMetrics();
    const int width = std::max(contentsRect().width(), 1);
    // Paths and names read left to right, their right-to-left words kept in place.
    const auto show = [this](const ShownText& lines) {
        const ShownText cut = written_.then(lines);
        showMapped(cut.then(LeftToRightText::shown(cut.text())));
    };
    if (metrics.horizontalAdvance(full_) <= width) {
        show(ShownText(full_));
        return;
    }
    // Breaks `text` into lines of the label's width; a path breaks after one of its separators
    // where the line has one, so that no folder name is split between lines.
    const auto broken = [&metrics, width](const QString& text, bool atSeparators) {
        QStringList lines;
        QString line;
        for (const QChar character : text) {
            if (!line.isEmpty() && metrics.horizontalAdvance(line + character) > width) {
                const qsizetype separator =
                    atSeparators ? line.lastIndexOf(QLatin1Char('/')) : qsizetype(-1);
                if (separator > 0 && separator + 1 < line.size()) {
                    lines.append(line.left(separator + 1));
                    line = line.mid(separator + 1);
                } else {
                    lines.append(line);
                    line.clear();
                }
            }
            line.append(character);
        }
        if (!line.isEmpty()) {
            lines.append(line);
        }
        return lines;
    };
    // Cut to what the lines hold together, a little more each time the breaks at separators
    // need a line more; at last broken at any character.
    int room = width * maxLines_ - metrics.averageCharWidth();
    QStringList lines;
    QString elided;
    for (int attempt = 0; attempt < 4 && lines.isEmpty(); ++attempt) {
        elided = metrics.elidedText(full_, Qt::ElideMiddle, room);
        const QStringList tried = broken(elided, maxLines_ > 1);
        if (tried.size() <= maxLines_) {
            lines = tried;
        }
        room -= width / 3;
    }
    if (lines.isEmpty()) {
        elided = metrics.elidedText(full_, Qt::ElideMiddle,
                                    width * maxLines_ - metrics.averageCharWidth());
        lines = broken(elided, false);
    }
    while (lines.size() > maxLines_) {
        lines.removeLast();
    }
    const ShownText cut = cutInTheMiddle(full_, elided);
    show(cut.then(joined(elided, lines)));
}

}  // namespace korvane
