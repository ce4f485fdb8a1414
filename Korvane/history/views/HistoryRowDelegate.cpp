#include "Korvane/history/views/HistoryRowDelegate.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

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
QColor red(const QPalette& palette) {
    return isDark(palette) ? QColor(0xff, 0x6b, 0x61) : QColor(0xd7, 0x00, 0x15);
}
QColor green(const QPalette& palette) {
    return isDark(palette) ? QColor(0x30, 0xd1, 0x58) : QColor(0x24, 0x8a, 0x3d);
}
QColor orange(const QPalette& palette) {
    return isDark(palette) ? QColor(0xff, 0x9f, 0x0a) : QColor(0xc9, 0x34, 0x00);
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
            return green(palette);
        case Style::failure:
            return red(palette);
    }
    return text;
}

QColor roleColor(TextRole role, const QPalette& palette, const QColor& plain) {
    switch (role) {
        case TextRole::normal:
            return plain;
        case TextRole::match:
            return red(palette);
        case TextRole::user:
            return green(palette);
        case TextRole::host:
            return orange(palette);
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
QList<QTextLayout::FormatRange> ranges(const std::vector<Run>& runs, const QPalette& palette,
                                       bool selected) {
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
                range.format.setForeground(roleColor(run.role, palette, {}));
            }
            list.push_back(range);
        }
        start += length;
    }
    return list;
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
    int height = 0;
    QRect time;  // the time column
    QRect dateLine;
    QRect timeLine;
    QRect command;
    std::shared_ptr<QTextLayout> commandLayout;
    int commandLines = 0;
    QRect secondary;
    QRect number;
    QRect userHost;
    QRect directory;
    std::vector<Run> directoryRuns;
    QRect exitCode;
    QRect duration;
};

HistoryRowDelegate::HistoryRowDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view), view_(view) {}

HistoryRowDelegate::~HistoryRowDelegate() = default;

void HistoryRowDelegate::clearCache() {
    layouts_.clear();
}

int HistoryRowDelegate::rowWidth() const {
    return std::max(200, view_->viewport()->width());
}

const HistoryRowDelegate::Layout& HistoryRowDelegate::layoutFor(const QModelIndex& index) const {
    const auto* model = static_cast<const HistoryListModel*>(index.model());
    const HistoryRowPresentation& row = model->presentation(index);
    const QString id = index.data(HistoryListModel::idRole).toString();
    const int width = rowWidth();
    if (const auto found = layouts_.constFind(id); found != layouts_.constEnd() &&
                                                   (*found)->width == width &&
                                                   (*found)->compact == row.compact) {
        return **found;
    }
    auto layout = std::make_shared<Layout>();
    layout->width = width;
    layout->compact = row.compact;
    const Fonts fonts(view_->font());
    const QFontMetrics small(fonts.subheadline);
    const QFontMetrics smallMedium(fonts.subheadlineMedium);
    const QFontMetrics head(fonts.headline);

    // The time column is as wide as a date, so that every row's command starts in one place.
    const int timeWidth =
        row.compact ? small.horizontalAdvance(QStringLiteral("00:00:00"))
                    : std::max(smallMedium.horizontalAdvance(QStringLiteral("0000-00-00")),
                               small.horizontalAdvance(QStringLiteral("00:00:00")));
    int y = verticalPadding + timeTopPadding;
    layout->time = QRect(horizontalPadding, verticalPadding, timeWidth, 0);
    if (!row.compact) {
        layout->dateLine = QRect(horizontalPadding, y, timeWidth, smallMedium.height());
        y += smallMedium.height();
    }
    layout->timeLine = QRect(horizontalPadding, y, timeWidth, small.height());
    layout->time.setBottom(layout->timeLine.bottom());

    // The trailing column of exit code and duration, as wide as the wider of the two.
    int trailing = 0;
    if (!row.compact) {
        trailing = std::max(smallMedium.horizontalAdvance(row.exitCode),
                            smallMedium.horizontalAdvance(row.duration));
        const int left = width - horizontalPadding - trailing;
        layout->exitCode = QRect(left, verticalPadding, trailing, smallMedium.height());
        layout->duration =
            QRect(left, layout->exitCode.bottom() + 1, trailing, smallMedium.height());
    }

    const int commandLeft = layout->time.right() + 1 + columnSpacing;
    const int commandRight = row.compact ? width - horizontalPadding
                                         : width - horizontalPadding - trailing - columnSpacing;
    const int commandWidth = std::max(40, commandRight - commandLeft);
    QString commandText = HistoryRowPresentation::text(row.command);
    // Line breaks of the command are line separators of the layout, keeping its length.
    commandText.replace(QLatin1Char('\n'), QChar::LineSeparator);
    commandText.replace(QLatin1Char('\t'), QLatin1Char(' '));
    layout->commandLayout = std::make_shared<QTextLayout>(commandText, fonts.headline);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->commandLayout->setTextOption(option);
    layout->commandLayout->setCacheEnabled(true);
    layout->commandLayout->beginLayout();
    qreal lineY = 0;
    while (layout->commandLines < HistoryRowPresentation::maximumCommandLines) {
        QTextLine line = layout->commandLayout->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(commandWidth);
        line.setPosition(QPointF(0, lineY));
        lineY += line.height();
        ++layout->commandLines;
    }
    layout->commandLayout->endLayout();
    const int commandHeight = std::max(static_cast<int>(std::ceil(lineY)), head.height());
    layout->command = QRect(commandLeft, verticalPadding, commandWidth, commandHeight);
    int bottom = std::max(layout->command.bottom(), layout->time.bottom());

    if (!row.compact) {
        const int lineTop = layout->command.bottom() + 1 + 2;
        int x = commandLeft;
        const int numberWidth = small.horizontalAdvance(row.number);
        layout->number = QRect(x, lineTop, numberWidth, small.height());
        x += numberWidth + secondarySpacing;
        if (!row.userHost.empty()) {
            const int prefixWidth =
                small.horizontalAdvance(HistoryRowPresentation::text(row.userHost));
            layout->userHost = QRect(x, lineTop, prefixWidth, small.height());
            x += prefixWidth + secondarySpacing;
        }
        const int available = std::max(0, commandRight - x);
        const QString full = HistoryRowPresentation::text(row.directory);
        const QString shown = small.elidedText(full, Qt::ElideMiddle, available);
        layout->directoryRuns = elidedRuns(row.directory, full, shown);
        layout->directory =
            QRect(x, lineTop, std::min(available, small.horizontalAdvance(shown)), small.height());
        layout->secondary = QRect(commandLeft, lineTop, commandRight - commandLeft, small.height());
        bottom = std::max({bottom, layout->secondary.bottom(), layout->duration.bottom()});
    }
    layout->height = bottom + 1 + verticalPadding;
    layouts_.insert(id, layout);
    return *layout;
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const auto* model = qobject_cast<const HistoryListModel*>(index.model());
    if (model == nullptr) {
        return QStyledItemDelegate::sizeHint(option, index);
    }
    const QFontMetrics metrics(view_->font());
    switch (model->kind(index)) {
        case HistoryListModel::RowKind::run:
            return {rowWidth(), layoutFor(index).height};
        case HistoryListModel::RowKind::day:
            return {rowWidth(), metrics.height() + 12};
        case HistoryListModel::RowKind::loadMoreError:
        case HistoryListModel::RowKind::loadMore:
            return {rowWidth(), metrics.height() + 16};
    }
    return {};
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
            QStyleOptionViewItem background = option;
            initStyleOption(&background, index);
            background.text.clear();
            view_->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, view_);
            const bool selected = option.state.testFlag(QStyle::State_Selected);
            const QColor selectedText = palette.color(QPalette::HighlightedText);
            const auto pick = [&](Style style) {
                return selected ? selectedText : styleColor(style, palette);
            };
            const HistoryRowPresentation& row = model->presentation(index);
            const Layout& layout = layoutFor(index);
            const Fonts fonts(view_->font());
            painter->translate(option.rect.topLeft());
            painter->setPen(pick(Style::secondary));
            if (!row.compact) {
                painter->setFont(fonts.subheadlineMedium);
                painter->drawText(layout.dateLine, Qt::AlignRight | Qt::AlignTop, row.date);
            }
            painter->setFont(fonts.subheadline);
            painter->drawText(layout.timeLine, Qt::AlignRight | Qt::AlignTop, row.time);

            painter->setPen(pick(Style::primary));
            const auto commandRanges = ranges(row.command, palette, selected);
            painter->setClipRect(layout.command.adjusted(0, 0, 0, 1));
            layout.commandLayout->draw(painter, layout.command.topLeft(), commandRanges);
            painter->setClipping(false);

            if (!row.compact) {
                painter->setFont(fonts.subheadline);
                painter->setPen(pick(Style::tertiary));
                painter->drawText(layout.number, Qt::AlignLeft | Qt::AlignTop, row.number);
                const auto drawRuns = [&](const QRect& rect, const std::vector<Run>& runs) {
                    int x = rect.left();
                    const QFontMetrics metrics(fonts.subheadline);
                    for (const Run& run : runs) {
                        painter->setPen(selected ? selectedText
                                                 : roleColor(run.role, palette,
                                                             styleColor(Style::tertiary, palette)));
                        const int advance = metrics.horizontalAdvance(run.text);
                        painter->drawText(QRect(x, rect.top(), advance + 2, rect.height()),
                                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                                          run.text);
                        x += advance;
                    }
                };
                drawRuns(layout.userHost, row.userHost);
                drawRuns(layout.directory, layout.directoryRuns);
                painter->setFont(fonts.subheadlineMedium);
                painter->setPen(
                    pick(row.exitCode.trimmed().isEmpty() ? Style::tertiary : row.exitCodeStyle));
                painter->drawText(layout.exitCode, Qt::AlignRight | Qt::AlignTop, row.exitCode);
                painter->setPen(pick(Style::tertiary));
                painter->drawText(layout.duration, Qt::AlignRight | Qt::AlignTop, row.duration);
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

QString HistoryRowDelegate::shownDirectory(const QModelIndex& index) const {
    return HistoryRowPresentation::text(layoutFor(index).directoryRuns);
}

QString HistoryRowDelegate::tooltipMarkup(const QString& text) {
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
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
    QToolTip::showText(event->globalPos(), tooltipMarkup(text), view);
    return true;
}

}  // namespace korvane
