#include "Korvane/history/views/HistoryRowDelegate.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Korvane/history/HistoryFormatters.h"
#include "Korvane/shared/LeftToRightText.h"
#include "Korvane/shared/TextBeginning.h"
#include "Korvane/shared/views/CappedLayout.h"
#include "KorvaneQtSupport/PlainToolTip.h"
#include "KorvaneQtSupport/VisibleText.h"

namespace korvane {
namespace {

using TextRole = HistoryRowPresentation::TextRole;
using Style = HistoryRowPresentation::Style;
using Run = HistoryRowPresentation::Run;

constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 5;
constexpr int columnSpacing = 10;
constexpr int secondarySpacing = 6;
constexpr int timeTopPadding = 3;

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Base).lightness() < 128;
}

QColor blend(const QColor& text, const QColor& base, double amount) {
    return QColor::fromRgbF(
        static_cast<float>(text.redF() * (1 - amount) + base.redF() * amount),
        static_cast<float>(text.greenF() * (1 - amount) + base.greenF() * amount),
        static_cast<float>(text.blueF() * (1 - amount) + base.blueF() * amount));
}

// The system colours, with contrast enough on a light or a dark background.
QColor red(bool dark) {
    return dark ? QColor(0xff, 0x6b, 0x61) : QColor(0xd7, 0x00, 0x15);
}
QColor green(bool dark) {
    return dark ? QColor(0x30, 0xd1, 0x58) : QColor(0x24, 0x8a, 0x3d);
}
QColor orange(bool dark) {
    return dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xc9, 0x34, 0x00);
}

QColor styleColor(Style style, const QPalette& palette) {
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    switch (style) {
        case Style::primary:
            return text;
        case Style::secondary:
            return blend(text, base, 0.3);
        case Style::tertiary:
            return blend(text, base, 0.5);
        case Style::success:
            return green(isDark(palette));
        case Style::failure:
            return red(isDark(palette));
    }
    return text;
}

QColor roleColor(TextRole role, bool dark, const QColor& plain) {
    switch (role) {
        case TextRole::normal:
            return plain;
        case TextRole::match:
            return red(dark);
        case TextRole::user:
            return green(dark);
        case TextRole::host:
            return orange(dark);
    }
    return plain;
}

struct Fonts {
    QFont subheadline;
    QFont subheadlineMedium;
    QFont headline;
    explicit Fonts(const QFont& base) {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() : 10);
        headline = mono;
        headline.setWeight(QFont::Medium);
        subheadline = mono;
        subheadline.setPointSizeF(mono.pointSizeF() * 0.9);
        subheadlineMedium = subheadline;
        subheadlineMedium.setWeight(QFont::Medium);
    }
};

// The runs as format ranges of a text of the same characters.
QList<QTextLayout::FormatRange> ranges(const std::vector<Run>& runs, bool dark, bool selected) {
    QList<QTextLayout::FormatRange> list;
    int start = 0;
    for (const Run& run : runs) {
        const int length = static_cast<int>(run.text.size());
        if (run.role != TextRole::normal && length > 0) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = length;
            if (selected) {
                // On the selection colour the roles keep apart by weight and underline.
                range.format.setFontUnderline(run.role == TextRole::match);
            } else {
                range.format.setForeground(roleColor(run.role, dark, {}));
            }
            list.push_back(range);
        }
        start += length;
    }
    return list;
}

// `formats` of a text moved onto its isolated form, whose positions `positions` gives.
QList<QTextLayout::FormatRange> moved(QList<QTextLayout::FormatRange> formats,
                                      const std::vector<int>& positions) {
    for (QTextLayout::FormatRange& range : formats) {
        const int end = positions[static_cast<size_t>(range.start + range.length)];
        range.start = positions[static_cast<size_t>(range.start)];
        range.length = end - range.start;
    }
    return formats;
}

// `runs` with the directional isolates of their joined text, each mark kept with the run
// before it, so that right-to-left folders and host names keep their written place.
std::vector<Run> isolatedRuns(const std::vector<Run>& runs) {
    const QString text = HistoryRowPresentation::text(runs);
    const QString shown = LeftToRightText::isolated(text);
    if (shown.size() == text.size()) {
        return runs;
    }
    const std::vector<int> positions = LeftToRightText::positions(text);
    std::vector<Run> result;
    int end = 0;
    int shownStart = 0;
    for (size_t index = 0; index < runs.size(); ++index) {
        end += static_cast<int>(runs[index].text.size());
        const int shownEnd = index + 1 == runs.size() ? static_cast<int>(shown.size())
                                                      : positions[static_cast<size_t>(end)];
        result.push_back({shown.mid(shownStart, shownEnd - shownStart), runs[index].role});
        shownStart = shownEnd;
    }
    return result;
}

// The runs of `runs` moved onto `shown`, which is their text elided in the middle by `elided`
// characters after the first `kept` ones ("…" stands in for them).
std::vector<Run> elidedRuns(const std::vector<Run>& runs, const QString& full,
                            const QString& shown) {
    if (shown == full) {
        return runs;
    }
    const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
    if (ellipsis < 0) {
        return {{shown, TextRole::normal}};
    }
    const qsizetype tail = shown.size() - ellipsis - 1;
    const qsizetype tailStart = full.size() - tail;
    std::vector<Run> result;
    qsizetype position = 0;
    for (const Run& run : runs) {
        const qsizetype end = position + run.text.size();
        // The part before the ellipsis.
        if (position < ellipsis) {
            result.push_back({full.mid(position, std::min(end, ellipsis) - position), run.role});
        }
        if (end > ellipsis && position <= ellipsis && tailStart > ellipsis) {
            // The ellipsis itself, in the colour of the run it cuts.
            if (result.empty() || result.back().text.isEmpty() ||
                result.back().text.back() != QChar(0x2026)) {
                result.push_back({QString(QChar(0x2026)), run.role});
            }
        }
        if (end > tailStart) {
            const qsizetype from = std::max(position, tailStart);
            result.push_back({full.mid(from, end - from), run.role});
        }
        position = end;
    }
    return result;
}

constexpr qreal unwrappedWidth = 1e6;

// `text` on one line, as the row's single-line texts show it.
QString singleLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

// A text laid out once for its font, on one line, and drawn again and again without shaping it
// anew.
struct Piece {
    std::shared_ptr<QTextLayout> text;
    QPointF position;
    qreal width = 0;
};

// `text` on one line in `font`, laid out once, unwrapped, with `formats` applied.
std::shared_ptr<QTextLayout> unwrappedLayout(const QString& text, const QFont& font,
                                             const QList<QTextLayout::FormatRange>& formats = {}) {
    auto layout = std::make_shared<QTextLayout>(singleLine(text), font);
    layout->setCacheEnabled(true);
    layout->setFormats(formats);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        // Wide enough for any line: the text is laid out once, unwrapped.
        line.setLineWidth(unwrappedWidth);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

std::shared_ptr<QTextLayout> shaped(const QString& text, const QFont& font, qreal& width) {
    auto layout = unwrappedLayout(text, font);
    if (layout->lineCount() > 0) {
        width = layout->lineAt(0).naturalTextWidth();
    }
    return layout;
}

// `text` shaped in `font`, placed at the top of `rect` on its left or right.
Piece placed(const QString& text, const QFont& font, const QRect& rect, bool right) {
    Piece piece;
    piece.text = shaped(text, font, piece.width);
    const qreal x = right ? rect.left() + rect.width() - piece.width : rect.left();
    piece.position = QPointF(x, rect.top());
    return piece;
}

// `runs` on one line in `font`, the roles' colours as formats (or, selected, the matches
// underlined, as in the command).
std::shared_ptr<QTextLayout> lineLayout(const std::vector<Run>& runs, const QFont& font, bool dark,
                                        bool selected) {
    return unwrappedLayout(HistoryRowPresentation::text(runs), font, ranges(runs, dark, selected));
}

// The command laid out at most `lines` lines of `width`, wrapped at any character, as a
// terminal does, with the format ranges of its runs (those past its end dropped).
std::shared_ptr<QTextLayout> commandLayout(const QString& text, const QFont& font, int width,
                                           int lines, int lineSpacing,
                                           QList<QTextLayout::FormatRange> formats) {
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    const auto size = static_cast<int>(text.size());
    formats.removeIf([size](const QTextLayout::FormatRange& range) { return range.start >= size; });
    for (QTextLayout::FormatRange& range : formats) {
        range.length = std::min(range.length, size - range.start);
    }
    layout->setFormats(formats);
    layout->beginLayout();
    qreal lineY = 0;
    for (int made = 0; made < lines; ++made) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, lineY));
        lineY += lineSpacing;
    }
    layout->endLayout();
    return layout;
}

// The command as the row lays it out: right-to-left words isolated so that they keep their
// written place among the command's separators and quotes, line breaks as line separators of
// the one layout and tabs as spaces, every position kept.
QString laidOutCommand(const QString& command) {
    QString text = LeftToRightText::isolated(command);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

// How the row lays out a beginning of its command.
LayOut rowLayOut(const QFont& font, int width, int lineSpacing,
                 const QList<QTextLayout::FormatRange>& formats = {}) {
    return [&font, width, lineSpacing, formats](const QString& beginning, int lines) {
        return commandLayout(beginning, font, width, lines, lineSpacing, formats);
    };
}

// The row's command lines: at most the row's maximum, of which only what they show is laid
// out, so that a command of a million characters costs what ten lines cost. The height of a
// row is taken from this layout, the one that draws it.
// A command cut at the row's lines ends its last line in "…", which takes the room of the last
// character or two where the line is full: such a command never looks complete.
CappedLayout rowCommandLayout(const QString& text, const QFont& font, int width, int lineSpacing,
                              const QList<QTextLayout::FormatRange>& formats) {
    return cappedLayout(text, HistoryRowPresentation::maximumCommandLines,
                        rowLayOut(font, width, lineSpacing, formats), false,
                        QString(QChar(0x2026)));
}

// Whether `text` fits on one line of `width` without being laid out: printable ASCII, every
// character one advance of the monospaced font wide, with room to spare.
bool fitsOneLine(const QString& text, int width, qreal characterWidth) {
    if ((text.size() + 1) * characterWidth > width) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar character) {
        return character.unicode() >= 0x20 && character.unicode() < 0x7f;
    });
}

void drawWarningIcon(QPainter* painter, const QRect& rect) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(rect.center().x() + 0.5, rect.top());
    triangle.lineTo(rect.right() + 1, rect.bottom() + 1);
    triangle.lineTo(rect.left(), rect.bottom() + 1);
    triangle.closeSubpath();
    painter->fillPath(triangle, QColor(0xff, 0xcc, 0x00));
    painter->setPen(Qt::black);
    QFont font = painter->font();
    font.setBold(true);
    font.setPixelSize(std::max(6, rect.height() * 2 / 3));
    painter->setFont(font);
    painter->drawText(rect.adjusted(0, rect.height() / 4, 0, 0), Qt::AlignCenter,
                      QStringLiteral("!"));
    painter->restore();
}

}  // namespace

struct HistoryRowDelegate::Layout {
    int width = 0;
    bool compact = false;
    // The list model's presentation generation: the matches of the search it was made for.
    int generation = 0;
    int height = 0;
    QRect time;  // the time column
    QRect dateLine;
    QRect timeLine;
    QRect command;
    // The command with its roles' colours, and (made when first drawn selected) with the
    // selection's marks instead.
    std::shared_ptr<QTextLayout> commandLayout;
    mutable std::shared_ptr<QTextLayout> selectedCommandLayout;
    bool darkFormats = false;
    int commandLines = 0;
    // Where each position of the command lies in its laid-out, isolated text.
    std::vector<int> commandPositions;
    QRect secondary;
    QRect number;
    QRect userHost;
    QRect directory;
    std::vector<Run> directoryRuns;
    QRect exitCode;
    QRect duration;
    Piece datePiece;
    Piece timePiece;
    // The secondary line: its runs, with their colours and (made when first drawn selected)
    // without.
    std::vector<Run> secondaryRuns;
    std::shared_ptr<QTextLayout> secondaryLayout;
    mutable std::shared_ptr<QTextLayout> selectedSecondaryLayout;
    QPointF secondaryPosition;
    Piece exitCodePiece;
    Piece durationPiece;
};

HistoryRowDelegate::HistoryRowDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view), view_(view) {}

HistoryRowDelegate::~HistoryRowDelegate() = default;

void HistoryRowDelegate::clearCache() {
    layouts_.clear();
    layoutOrder_.clear();
    measured_.clear();
    heights_.clear();
    metrics_.reset();
    if (const auto* model = qobject_cast<const HistoryListModel*>(view_->model())) {
        model->forgetMeasuredHeights();
    }
}

int HistoryRowDelegate::rowWidth() const {
    return std::max(200, view_->viewport()->width());
}

const HistoryRowDelegate::Metrics& HistoryRowDelegate::metrics() const {
    if (!metrics_) {
        const Fonts fonts(view_->font());
        metrics_ = std::make_shared<Metrics>(
            Metrics{fonts.subheadline, fonts.subheadlineMedium, fonts.headline,
                    QFontMetrics(fonts.subheadline), QFontMetrics(fonts.subheadlineMedium),
                    QFontMetrics(fonts.headline), 0, 0, 1});
        Metrics& m = *metrics_;
        // The time column is as wide as the widest date and time of the locale (every month,
        // a two-digit day and hour), so that every row's command starts in one place.
        int widestDate = 0;
        int widestTime = 0;
        // A day near the 28th of each month of 2000 (an average month apart), and every hour
        // of one day at 58:58 (in the user's zone the hours shift, but all of them are there).
        const Date first = dateFromSecondsSince1970(949'017'600);
        for (int month = 0; month < 12; ++month) {
            const Date day = first + std::chrono::seconds(int64_t{month} * 2'629'746);
            widestDate =
                std::max(widestDate, m.smallMedium.horizontalAdvance(history_format::date(day)));
        }
        for (int hour = 0; hour < 24; ++hour) {
            const Date moment = first + std::chrono::seconds(hour * 3600 + 58 * 60 + 58);
            widestTime =
                std::max(widestTime, m.small.horizontalAdvance(history_format::time(moment)));
        }
        m.timeWidth = std::max(widestDate, widestTime);
        m.compactTimeWidth = widestTime;
        // The widest printable ASCII character, should the fixed-width font not be one.
        const QFontMetricsF head(fonts.headline);
        m.characterWidth = 1;
        for (char16_t character = 0x20; character < 0x7f; ++character) {
            m.characterWidth = std::max(m.characterWidth, head.horizontalAdvance(QChar(character)));
        }
    }
    return *metrics_;
}

int HistoryRowDelegate::trailingWidth(const HistoryItem& item) const {
    const Metrics& m = metrics();
    int width = 0;
    if (const auto elapsed = item.elapsed()) {
        width = m.smallMedium.horizontalAdvance(history_format::duration(*elapsed));
    }
    if (const auto code = item.exitCode()) {
        width = std::max(width, m.smallMedium.horizontalAdvance(QString::number(*code)));
    }
    return width;
}

int HistoryRowDelegate::commandWidth(int width, bool compact, int trailing) const {
    const Metrics& m = metrics();
    const int left =
        horizontalPadding + (compact ? m.compactTimeWidth : m.timeWidth) + columnSpacing;
    const int right =
        compact ? width - horizontalPadding : width - horizontalPadding - trailing - columnSpacing;
    return std::max(40, right - left);
}

const HistoryRowDelegate::CommandText& HistoryRowDelegate::commandText(
    const HistoryItem& item) const {
    auto& cached = heights_[item.id()].command;
    if (!cached) {
        // As the row's presentation cuts it: the same characters as its runs.
        const QString shown = VisibleText::shown(
            TextBeginning::of(item.cmdCleaned(), HistoryRowPresentation::mostCommandCharacters)
                .text);
        cached = std::make_shared<const CommandText>(CommandText{shown, laidOutCommand(shown)});
    }
    return *cached;
}

int HistoryRowDelegate::runHeight(const QModelIndex& index) const {
    const auto* model = static_cast<const HistoryListModel*>(index.model());
    const HistoryItem* item = model->item(index);
    if (item == nullptr) {
        return 0;
    }
    const int width = rowWidth();
    // Qt measures every row again after each change of the rows.
    if (const int measured = model->measuredHeight(index, width); measured > 0) {
        return measured;
    }
    const bool compact = model->isCompact();
    auto& cached = heights_[item->id()];
    if (cached.width == width && cached.compact == compact && cached.height > 0) {
        model->setMeasuredHeight(index, width, cached.height);
        return cached.height;
    }
    const Metrics& m = metrics();
    const CommandText& command = commandText(*item);
    const int shownWidth = commandWidth(width, compact, trailingWidth(*item));
    const int lines = fitsOneLine(command.shown, shownWidth, m.characterWidth)
                          ? 1
                          : commandLinesOf(index, command, shownWidth, false).layout->lineCount();
    const int timeBottom = verticalPadding + timeTopPadding +
                           (compact ? 0 : m.smallMedium.height()) + m.small.height();
    int bottom = std::max(verticalPadding + lines * m.head.lineSpacing(), timeBottom);
    if (!compact) {
        bottom =
            std::max(verticalPadding + lines * m.head.lineSpacing() + 2 + m.small.height(), bottom);
        bottom = std::max(verticalPadding + 2 * m.smallMedium.height(), bottom);
    }
    cached.width = width;
    cached.compact = compact;
    cached.height = bottom + verticalPadding;
    cached.lines = lines;
    model->setMeasuredHeight(index, width, cached.height);
    return cached.height;
}

const HistoryRowDelegate::Layout& HistoryRowDelegate::layoutFor(const QModelIndex& index) const {
    const auto* model = static_cast<const HistoryListModel*>(index.model());
    const HistoryRowPresentation& row = model->presentation(index);
    const HistoryItem* item = model->item(index);
    const std::string id = item != nullptr ? item->id() : std::string();
    const int width = rowWidth();
    const int generation = model->presentationGeneration();
    if (const auto found = layouts_.find(id);
        found != layouts_.end() && found->second->width == width &&
        found->second->compact == row.compact && found->second->generation == generation) {
        return *found->second;
    }
    auto layout = std::make_shared<Layout>();
    layout->width = width;
    layout->compact = row.compact;
    layout->generation = generation;
    const Metrics& m = metrics();
    const QFontMetrics& small = m.small;
    const QFontMetrics& smallMedium = m.smallMedium;
    const QFontMetrics& head = m.head;

    const int timeWidth = row.compact ? m.compactTimeWidth : m.timeWidth;
    int y = verticalPadding + timeTopPadding;
    layout->time = QRect(horizontalPadding, verticalPadding, timeWidth, 0);
    if (!row.compact) {
        layout->dateLine = QRect(horizontalPadding, y, timeWidth, smallMedium.height());
        y += smallMedium.height();
    }
    layout->timeLine = QRect(horizontalPadding, y, timeWidth, small.height());
    layout->time.setBottom(layout->timeLine.bottom());

    // The trailing column of exit code and duration, right-aligned in its room.
    const int trailing = item != nullptr ? trailingWidth(*item) : 0;
    if (!row.compact) {
        const int shown = std::max({trailing, smallMedium.horizontalAdvance(row.exitCode),
                                    smallMedium.horizontalAdvance(row.duration)});
        const int left = width - horizontalPadding - shown;
        layout->exitCode = QRect(left, verticalPadding, shown, smallMedium.height());
        layout->duration = QRect(left, layout->exitCode.bottom() + 1, shown, smallMedium.height());
    }

    const int commandLeft = layout->time.right() + 1 + columnSpacing;
    const int commandWidth = this->commandWidth(width, row.compact, trailing);
    const int commandRight = commandLeft + commandWidth;
    // The presentation's runs hold the same beginning of the command as the run's text.
    static const CommandText none;
    const CommandText& command = item != nullptr ? commandText(*item) : none;
    // Where each position of the shown command lies in the laid-out one.
    layout->commandPositions = LeftToRightText::positions(command.shown);
    layout->darkFormats = isDark(view_->palette());
    const CappedLayout commandLines = commandLinesOf(index, command, commandWidth, true);
    layout->commandLayout = commandLines.layout;
    layout->commandLines = layout->commandLayout->lineCount();
    const int lines = layout->commandLines;
    const int commandHeight = lines * head.lineSpacing();
    layout->command = QRect(commandLeft, verticalPadding, commandWidth, commandHeight);

    // Every text is shaped here, once per row and width, so that drawing it again costs no
    // layout.
    if (!row.compact) {
        layout->datePiece = placed(row.date, m.subheadlineMedium, layout->dateLine, true);
    }
    layout->timePiece = placed(row.time, m.subheadline, layout->timeLine, true);
    if (!row.compact) {
        const int lineTop = layout->command.bottom() + 1 + 2;
        // The number, "user@host:" and the directory as one line of one layout, a space
        // apart. When they do not fit, user@host and the directory share the room: each keeps
        // its whole width while the other can do with the rest, else both are elided in the
        // middle.
        const QString userHostText = HistoryRowPresentation::text(row.userHost);
        const QString directoryText = HistoryRowPresentation::text(row.directory);
        const int space = small.horizontalAdvance(QLatin1Char(' '));
        const int rest = commandRight - commandLeft - small.horizontalAdvance(row.number) - space;
        const int userHostWidth =
            row.userHost.empty() ? 0 : small.horizontalAdvance(userHostText) + space;
        const int directoryWidth = small.horizontalAdvance(directoryText);
        std::vector<Run> userHostRuns = row.userHost;
        layout->directoryRuns = row.directory;
        if (userHostWidth + directoryWidth > rest) {
            const int half = std::max(0, rest / 2);
            int userHostRoom = half;
            int directoryRoom = rest - half;
            if (userHostWidth <= half) {
                userHostRoom = userHostWidth;
                directoryRoom = rest - userHostWidth;
            } else if (directoryWidth <= half) {
                directoryRoom = directoryWidth;
                userHostRoom = rest - directoryWidth;
            }
            // Only what does not fit is elided: measured to the pixel, a text in a room of
            // its own width may still lose a letter.
            if (!row.userHost.empty() && userHostRoom < userHostWidth) {
                userHostRuns = elidedRuns(row.userHost, userHostText,
                                          small.elidedText(userHostText, Qt::ElideMiddle,
                                                           std::max(0, userHostRoom - space)));
            }
            if (directoryRoom < directoryWidth) {
                layout->directoryRuns = elidedRuns(
                    row.directory, directoryText,
                    small.elidedText(directoryText, Qt::ElideMiddle, std::max(0, directoryRoom)));
            }
        }
        userHostRuns = isolatedRuns(userHostRuns);
        const std::vector<Run> directoryRuns = isolatedRuns(layout->directoryRuns);
        std::vector<Run> runs{{row.number, TextRole::normal},
                              {QStringLiteral(" "), TextRole::normal}};
        if (!userHostRuns.empty()) {
            runs.insert(runs.end(), userHostRuns.begin(), userHostRuns.end());
            runs.push_back({QStringLiteral(" "), TextRole::normal});
        }
        const size_t directoryStart = runs.size();
        runs.insert(runs.end(), directoryRuns.begin(), directoryRuns.end());
        const auto lengthOf = [&runs](size_t count) {
            int length = 0;
            for (size_t at = 0; at < count; ++at) {
                length += static_cast<int>(runs[at].text.size());
            }
            return length;
        };
        layout->secondaryLayout = lineLayout(runs, m.subheadline, layout->darkFormats, false);
        const QTextLine line = layout->secondaryLayout->lineAt(0);
        const int directoryOffset = lengthOf(directoryStart);
        const int directoryLeft =
            commandLeft + static_cast<int>(std::ceil(line.cursorToX(directoryOffset)));
        const int available = std::max(0, commandRight - directoryLeft);
        layout->secondaryRuns = runs;
        const int numberRight = static_cast<int>(std::ceil(line.cursorToX(row.number.size())));
        layout->number = QRect(commandLeft, lineTop, numberRight, small.height());
        if (!userHostRuns.empty()) {
            const int userHostStart = lengthOf(2);
            const int userHostEnd =
                userHostStart + static_cast<int>(HistoryRowPresentation::text(userHostRuns).size());
            const int left = static_cast<int>(line.cursorToX(userHostStart));
            layout->userHost = QRect(
                commandLeft + left, lineTop,
                static_cast<int>(std::ceil(line.cursorToX(userHostEnd))) - left, small.height());
        }
        const int shownRight = static_cast<int>(line.naturalTextWidth());
        layout->directory =
            QRect(directoryLeft, lineTop,
                  std::min(available, commandLeft + shownRight - directoryLeft), small.height());
        layout->secondaryPosition = QPointF(commandLeft, lineTop);
        layout->secondary = QRect(commandLeft, lineTop, commandRight - commandLeft, small.height());
        layout->exitCodePiece = placed(row.exitCode, m.subheadlineMedium, layout->exitCode, true);
        layout->durationPiece = placed(row.duration, m.subheadlineMedium, layout->duration, true);
    }
    layout->height = runHeight(index);
    keepLayout(id, layout);
    return *layout;
}

CappedLayout HistoryRowDelegate::commandLinesOf(const QModelIndex& index,
                                                const CommandText& command, int width,
                                                bool take) const {
    const auto* model = static_cast<const HistoryListModel*>(index.model());
    const HistoryItem* item = model->item(index);
    const std::string id = item != nullptr ? item->id() : std::string();
    const int generation = model->presentationGeneration();
    const bool dark = isDark(view_->palette());
    if (const auto found = measured_.find(id); found != measured_.end()) {
        const MeasuredCommand& kept = found->second;
        if (kept.width == width && kept.generation == generation && kept.dark == dark) {
            CappedLayout lines = kept.lines;
            if (take) {
                measured_.erase(found);
            }
            return lines;
        }
    }
    const Metrics& m = metrics();
    const QList<QTextLayout::FormatRange> formats =
        moved(ranges(model->presentation(index).command, dark, false),
              LeftToRightText::positions(command.shown));
    CappedLayout lines =
        rowCommandLayout(command.laidOut, m.headline, width, m.head.lineSpacing(), formats);
    if (!take && !id.empty()) {
        // Kept for the drawing that follows a new width. A list measures all its rows then,
        // from the top, and draws only those in sight: the first rows measured are kept, and
        // what another width, search or palette left is let go when room is needed.
        constexpr size_t mostKept = 64;
        if (measured_.size() >= mostKept) {
            std::erase_if(measured_, [&](const auto& entry) {
                const MeasuredCommand& kept = entry.second;
                return kept.width != width || kept.generation != generation || kept.dark != dark;
            });
        }
        if (measured_.size() < mostKept) {
            measured_.insert_or_assign(id, MeasuredCommand{width, generation, dark, lines});
        }
    }
    return lines;
}

// Only rows that were drawn are laid out, and only the latest few hundred are kept, the oldest
// leaving one by one: dropping them all at once would cost one paint the freeing of thousands
// of layouts.
void HistoryRowDelegate::keepLayout(const std::string& id, std::shared_ptr<Layout> layout) const {
    constexpr size_t mostKept = 600;
    auto [kept, inserted] = layouts_.insert_or_assign(id, std::move(layout));
    if (!inserted) {
        return;
    }
    layoutOrder_.push_back(id);
    while (layoutOrder_.size() > mostKept) {
        layouts_.erase(layoutOrder_.front());
        layoutOrder_.pop_front();
    }
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const auto* model = qobject_cast<const HistoryListModel*>(index.model());
    if (model == nullptr) {
        return QStyledItemDelegate::sizeHint(option, index);
    }
    const HistoryListModel::RowKind kind = model->kind(index);
    if (kind == HistoryListModel::RowKind::run) {
        return {rowWidth(), runHeight(index)};
    }
    // A day header or a footer row: one line of the view's font.
    const int textHeight = QFontMetrics(view_->font()).height();
    return {rowWidth(), textHeight + (kind == HistoryListModel::RowKind::day ? 12 : 16)};
}

void HistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const auto* model = qobject_cast<const HistoryListModel*>(index.model());
    if (model == nullptr) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QPalette& palette = option.palette;
    painter->save();
    switch (model->kind(index)) {
        case HistoryListModel::RowKind::day: {
            painter->fillRect(option.rect, palette.color(QPalette::Window));
            QFont font = view_->font();
            font.setBold(true);
            painter->setFont(font);
            painter->setPen(styleColor(Style::secondary, palette));
            painter->drawText(option.rect.adjusted(horizontalPadding, 0, -horizontalPadding, 0),
                              Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                              model->dayHeader(index));
            break;
        }
        case HistoryListModel::RowKind::loadMoreError:
        case HistoryListModel::RowKind::loadMore: {
            const bool error = model->kind(index) == HistoryListModel::RowKind::loadMoreError;
            const QString text = index.data().toString();
            const QFontMetrics metrics(view_->font());
            const int icon = metrics.height();
            // A few pixels more than the text needs, so that rounding never elides it.
            const int textWidth = std::min(metrics.horizontalAdvance(text) + 4,
                                           option.rect.width() - icon - 4 * horizontalPadding);
            const int left = option.rect.left() + (option.rect.width() - icon - 6 - textWidth) / 2;
            const QRect iconRect(left, option.rect.center().y() - icon / 2, icon, icon);
            if (error) {
                drawWarningIcon(painter, iconRect);
                painter->setPen(palette.color(QPalette::Text));
            } else {
                QIcon::fromTheme(QStringLiteral("view-refresh")).paint(painter, iconRect);
                painter->setPen(palette.color(QPalette::Link));
            }
            painter->setFont(view_->font());
            painter->drawText(
                QRect(iconRect.right() + 7, option.rect.top(), textWidth, option.rect.height()),
                Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                metrics.elidedText(text, Qt::ElideRight, textWidth));
            break;
        }
        case HistoryListModel::RowKind::run: {
            // The style draws the row's background, selection and focus; the row's data
            // would only be read to be cleared again.
            QStyleOptionViewItem background = option;
            background.index = index;
            background.text.clear();
            background.features &= ~QStyleOptionViewItem::HasDisplay;
            view_->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, view_);
            const bool selected = option.state.testFlag(QStyle::State_Selected);
            const QColor selectedText = palette.color(QPalette::HighlightedText);
            const auto pick = [&](Style style) {
                return selected ? selectedText : styleColor(style, palette);
            };
            const Layout& layout = layoutFor(index);
            const HistoryRowPresentation& row = model->presentation(index);
            const Metrics& fonts = metrics();
            const auto draw = [painter](const Piece& piece) {
                if (piece.text) {
                    piece.text->draw(painter, piece.position);
                }
            };
            painter->translate(option.rect.topLeft());
            painter->setPen(pick(Style::secondary));
            if (!row.compact) {
                painter->setFont(fonts.subheadlineMedium);
                draw(layout.datePiece);
            }
            painter->setFont(fonts.subheadline);
            draw(layout.timePiece);

            painter->setPen(pick(Style::primary));
            painter->setClipRect(layout.command.adjusted(0, 0, 0, 1));
            if (selected) {
                // On the selection colour the roles keep apart by underline, not by colour.
                if (!layout.selectedCommandLayout) {
                    layout.selectedCommandLayout = commandLayout(
                        layout.commandLayout->text(), fonts.headline, layout.command.width(),
                        layout.commandLines, fonts.head.lineSpacing(),
                        moved(ranges(row.command, layout.darkFormats, true),
                              layout.commandPositions));
                }
                layout.selectedCommandLayout->draw(painter, layout.command.topLeft());
            } else {
                layout.commandLayout->draw(painter, layout.command.topLeft());
            }
            painter->setClipping(false);

            if (!row.compact) {
                painter->setFont(fonts.subheadline);
                painter->setPen(pick(Style::tertiary));
                if (selected && !layout.selectedSecondaryLayout) {
                    layout.selectedSecondaryLayout =
                        lineLayout(layout.secondaryRuns, fonts.subheadline, false, true);
                }
                // Never over the trailing column, whatever the shaping made of the widths.
                painter->setClipRect(layout.secondary.adjusted(0, 0, 0, 1));
                (selected ? layout.selectedSecondaryLayout : layout.secondaryLayout)
                    ->draw(painter, layout.secondaryPosition);
                painter->setClipping(false);
                painter->setFont(fonts.subheadlineMedium);
                painter->setPen(
                    pick(row.exitCode.trimmed().isEmpty() ? Style::tertiary : row.exitCodeStyle));
                draw(layout.exitCodePiece);
                painter->setPen(pick(Style::tertiary));
                draw(layout.durationPiece);
            }
            break;
        }
    }
    painter->restore();
}

HistoryRowDelegate::Part HistoryRowDelegate::partAt(const QModelIndex& index, QPoint point) const {
    const auto* model = qobject_cast<const HistoryListModel*>(index.model());
    if (model == nullptr || model->kind(index) != HistoryListModel::RowKind::run) {
        return Part::none;
    }
    const Layout& layout = layoutFor(index);
    if (layout.time.adjusted(0, -verticalPadding, 0, verticalPadding).contains(point)) {
        return Part::time;
    }
    if (layout.command.contains(point)) {
        return Part::command;
    }
    if (layout.compact) {
        return Part::none;
    }
    if (layout.number.contains(point)) {
        return Part::number;
    }
    if (layout.secondary.contains(point)) {
        return Part::secondary;
    }
    if (layout.exitCode.contains(point)) {
        return Part::exitCode;
    }
    if (layout.duration.contains(point)) {
        return Part::duration;
    }
    return Part::none;
}

QString HistoryRowDelegate::tooltip(const QModelIndex& index, Part part) const {
    const auto* model = qobject_cast<const HistoryListModel*>(index.model());
    if (model == nullptr) {
        return {};
    }
    const HistoryRowPresentation& row = model->presentation(index);
    switch (part) {
        case Part::none:
            return {};
        case Part::time:
            return model->timeTooltip(index);
        case Part::command:
            return row.commandTooltip;
        case Part::number:
            return row.numberTooltip;
        case Part::secondary:
            return row.secondaryTooltip;
        case Part::exitCode:
            return row.exitCodeTooltip;
        case Part::duration:
            return row.durationTooltip;
    }
    return {};
}

int HistoryRowDelegate::commandLineCount(const QModelIndex& index) const {
    return layoutFor(index).commandLines;
}

QString HistoryRowDelegate::shownCommand(const QModelIndex& index) const {
    const Layout& layout = layoutFor(index);
    return layout.commandLayout ? layout.commandLayout->text() : QString();
}

QString HistoryRowDelegate::shownDirectory(const QModelIndex& index) const {
    return HistoryRowPresentation::text(layoutFor(index).directoryRuns);
}

QString HistoryRowDelegate::tooltipMarkup(const QString& text, int mostLines) {
    return plainToolTip(text, mostLines);
}

bool HistoryRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const QString text = tooltip(index, partAt(index, event->pos() - option.rect.topLeft()));
    if (text.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // No taller than the screen it shows on, from the text's first line.
    const QScreen* screen = view->screen();
    const int lines = screen != nullptr
                          ? toolTipLinesFor(screen->availableGeometry().height(),
                                            QFontMetrics(QToolTip::font()).lineSpacing())
                          : defaultToolTipLines;
    QToolTip::showText(event->globalPos(), tooltipMarkup(text, lines), view);
    return true;
}

}  // namespace korvane
