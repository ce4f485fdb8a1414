#pragma once

#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <array>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Korvane/history/HistoryListModel.h"
#include "Korvane/shared/views/CappedLayout.h"
#include "KorvaneQtSupport/PlainToolTip.h"

namespace korvane {

// Draws the History list's rows from their presentations: a run's time column, command (at
// most 10 lines) and, in normal mode, the secondary line (number, user@host:, the directory
// elided in the middle) and the exit code over the duration; a day's header; the footer's
// error and "Load More…" rows. Colour roles map to the palette, light or dark. Heights are
// cached per run id, width and mode; layouts, which carry the matches, also per search (the list
// model's presentation generation). Each part of a run row has its own tooltip.
class HistoryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    // The parts of a run row that carry a tooltip.
    enum class Part { none, time, command, number, secondary, exitCode, duration };

    // `view` is the list whose viewport width the rows take.
    explicit HistoryRowDelegate(QAbstractItemView* view);
    ~HistoryRowDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The part of the run row `index` under `point` (row coordinates, from its top left).
    Part partAt(const QModelIndex& index, QPoint point) const;
    // The plain tooltip text of `part` of the run row `index`; empty when it has none.
    QString tooltip(const QModelIndex& index, Part part) const;
    // The number of command lines the run row `index` shows.
    int commandLineCount(const QModelIndex& index) const;
    // The command's text as the row lays it out and draws it, "…" ending it where it is cut.
    QString shownCommand(const QModelIndex& index) const;
    // The directory as the run row `index` shows it, elided to fit.
    QString shownDirectory(const QModelIndex& index) const;
    // A tooltip as Qt shows it: escaped inside a paragraph that keeps line breaks and spaces,
    // since QToolTip takes anything that looks like markup for rich text, and wrapping within
    // the screen however long its words, and no taller than `mostLines` (plainToolTip()).
    static QString tooltipMarkup(const QString& text, int mostLines = defaultToolTipLines);
    // Forgets every cached layout (fonts or palette changed).
    void clearCache();

  private:
    struct Layout;
    // The fonts of a row and their measures, made once per font.
    struct Metrics {
        QFont subheadline;
        QFont subheadlineMedium;
        QFont headline;
        QFontMetrics small;
        QFontMetrics smallMedium;
        QFontMetrics head;
        int timeWidth;
        int compactTimeWidth;
        // The advance of the widest printable ASCII character of the command's font, fractions
        // of a pixel kept: a short ASCII command that surely fits one line needs no layout to
        // be measured.
        qreal characterWidth;
    };
    // The command of a run as its row shows it, made once per run: only its beginning that ten
    // lines can show, converted for display and for the layout.
    struct CommandText {
        QString shown;    // direction controls written visibly
        QString laidOut;  // what the layout is given
    };
    struct Height {
        int width = 0;
        bool compact = false;
        int height = 0;
        int lines = 0;
        std::shared_ptr<const CommandText> command;
    };
    // The command's lines of a row measured at a new width and not drawn yet: the layout that
    // gave the row its height is the one that draws it.
    struct MeasuredCommand {
        int width = 0;
        int generation = 0;
        bool dark = false;
        CappedLayout lines;
    };
    const CommandText& commandText(const HistoryItem& item) const;
    // The row's command lines at `width` with the formats of its presentation: laid out here,
    // or taken from what measuring the row laid out.
    CappedLayout commandLinesOf(const QModelIndex& index, const CommandText& command, int width,
                                bool take) const;
    const Layout& layoutFor(const QModelIndex& index) const;
    void keepLayout(const std::string& id, std::shared_ptr<Layout> layout) const;
    const Metrics& metrics() const;
    int runHeight(const QModelIndex& index) const;
    // The room of the exit code and duration of `item`: what its own exit code and duration
    // take, so that every run leaves its command and directory the rest.
    int trailingWidth(const HistoryItem& item) const;
    int commandWidth(int width, bool compact, int trailing) const;
    int rowWidth() const;

    QAbstractItemView* view_;
    mutable std::shared_ptr<Metrics> metrics_;
    // Heights of every row that was measured; layouts only of rows that were drawn.
    mutable std::unordered_map<std::string, Height> heights_;
    mutable std::unordered_map<std::string, std::shared_ptr<Layout>> layouts_;
    // The ids of layouts_, oldest first.
    mutable std::deque<std::string> layoutOrder_;
    // Command layouts made to measure rows and not drawn yet, by run id.
    mutable std::unordered_map<std::string, MeasuredCommand> measured_;
};

}  // namespace korvane
