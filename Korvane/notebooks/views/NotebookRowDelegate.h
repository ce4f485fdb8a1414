#pragma once

#include <QColor>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextDocument>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "Korvane/notebooks/NotebookRowsModel.h"
#include "Korvane/notebooks/views/RowTextDocument.h"

namespace korvane {

class WorkerThread;

// Draws a notebook's rows from their presentations while the notebook is viewed (a command
// as a code block, a note's inline Markdown, a link), and while it is edited sizes the rows
// for the editors that the list opens on the rows in sight.
class NotebookRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    NotebookRowDelegate(NotebookRowsModel& rows, NotebookStore& store, QObject* parent = nullptr);
    ~NotebookRowDelegate() override;

    void setEditing(bool editing) { editing_ = editing; }
    bool isEditing() const { return editing_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // A field whose window stops being the active one (the user went to another window of
    // this application or of another) stays its window's focus: Qt's delegate would hand the
    // focus to the list, and the window, active again, would send the next keystrokes to the
    // list and from there into whichever row the list holds current, not into the field the
    // user left. The field writes its row at every keystroke: nothing waits to be committed.
    bool eventFilter(QObject* object, QEvent* event) override;

    // The text of a viewed row as the list draws it, in a document `width` wide. A long
    // text's document is kept while it is drawn again as it was (repaints, scrolling, hit
    // tests), and at another width it is wrapped anew rather than built again: building and
    // laying it out costs its length, once. A very long note or link is built and laid out on
    // a thread of its own, so that the window never waits for it: until it is done, its row
    // shows its layout at the width it had, or else its beginning, and once it is done the row
    // takes its whole height.
    std::shared_ptr<QTextDocument> document(const NotebookRowPresentation& shown,
                                            const QStyleOptionViewItem& option, int width) const;
    // A very long text's whole document is still being laid out.
    bool isPreparing() const { return !preparing_.empty(); }

    // Where a row shows its menu button ("Edit": Delete) while editing.
    static QRect menuButtonRect(const QRect& row);
    // Where a viewed command row shows its Copy button, inside its code block.
    static QRect copyButtonRect(const QRect& row);
    // Where a row's text (or its editor) lies in the row: the one geometry that both measures
    // and draws, so that a row is exactly as tall as its text.
    static QRect textRect(const QRect& row, NotebookRowType type, bool editing);
    // The width the rows of `option`'s list are laid out at: its viewport's.
    static int rowWidth(const QStyleOptionViewItem& option);
    // Notes and links are drawn whole up to tallestRow. A command is drawn at most
    // maximumLines lines high, then a line that says more follows (cutMarker()); a field grows
    // to at most maximumLines lines, then scrolls. The prefix of `text` that lays out those lines
    // as `text` would, laying out a long text costing its length.
    static QString measuredPart(const QString& text);
    // However narrow the row, a line holds a character: more than this many lines' worth never
    // changes a height capped at maximumLines, and laying out a text costs its length.
    static constexpr qsizetype measuredCharacters = 4000;
    // What a row shows of a laid-out text: all of it, or, when it has more than `lines`
    // lines, down to the end of the last whole line shown.
    struct Extent {
        int height = 0;
        bool cut = false;
    };
    static Extent extent(QTextDocument& document, int lines);
    // How tall a field for `text` in `font`, `width` wide, is, and whether it scrolls because
    // its text is taller: decided anew on every change of the text or the width.
    static Extent fieldExtent(const QString& text, NotebookRowType type, const QFont& font,
                              int width);
    // What a viewed note or link shows of its laid-out text: all of it, or, when its row would
    // be taller than tallestRow, down to the last whole line that leaves room under it for the
    // line saying that more follows. Lays the text out only that far.
    static Extent extentWithin(QTextDocument& document, const QFont& font);
    // The line under a row cut after its first lines.
    static QString cutMarker(NotebookRowType type = NotebookRowType::command);
    static int cutMarkerHeight(const QFont& font);

    // The row whose Copy button shows the checkmark, empty for none.
    void setCopiedRowId(const std::string& id) { copiedRowId_ = id; }
    const std::string& copiedRowId() const { return copiedRowId_; }

    // Text selected with the mouse in one viewed row: positions in its document().
    struct TextSelection {
        int row = -1;
        int anchor = 0;
        int position = 0;
    };
    const TextSelection& textSelection() const { return textSelection_; }
    void setTextSelection(const TextSelection& selection) { textSelection_ = selection; }

    static constexpr int margin = 8;
    // A list keeps a row's height in 16 bits: a taller row would be cut off unseen.
    static constexpr int tallestRow = 32767;
    static constexpr int maximumLines = 20;
    static constexpr int copyButtonSize = 16;

  signals:
    void editorFocused(const QString& rowId, bool focused);

  private:
    // Texts at least this long keep their documents between draws and measures.
    static constexpr qsizetype keptFrom = 2000;
    // Notes and links at least this long are laid out on the preparing thread: laying out
    // this much takes a good part of what a step of the window may take.
    static constexpr qsizetype preparedAwayFrom = 100'000;
    // What a row shows of a text being prepared, with no layout of it yet: several screens.
    static constexpr qsizetype beginningLength = 20'000;

    // What a viewed row's document is made from, besides its width.
    struct DocumentKey {
        NotebookRowType type = NotebookRowType::note;
        QString shownText;
        QString link;
        QFont font;
        QRgb text = 0;
        QRgb linkColour = 0;

        bool operator==(const DocumentKey&) const = default;
    };
    struct Found {
        std::shared_ptr<QTextDocument> document;
        // The whole text at the width asked for, not what stands in for it.
        bool whole = true;
    };
    // Whether a text being prepared starts preparing at this width: not while the list
    // measures at a width that lasts only until its scroll bar shows.
    enum class Prepare { atThisWidth, notYet };
    Found documentFor(const NotebookRowPresentation& shown, const QStyleOptionViewItem& option,
                      int width, Prepare prepare = Prepare::atThisWidth) const;
    static RowTextStyle styleOf(const NotebookRowPresentation& shown,
                                const QStyleOptionViewItem& option);
    // The style of a text built on another thread, sharing nothing with this thread's.
    static RowTextStyle unsharedStyle(const NotebookRowPresentation& shown,
                                      const QStyleOptionViewItem& option);
    void prepare(const NotebookRowPresentation& shown, const QStyleOptionViewItem& option,
                 const DocumentKey& key, int width) const;
    void prepared(std::uint64_t job, const DocumentKey& key, int width,
                  std::shared_ptr<QTextDocument> document);
    // The viewport's height while the list of `option` shows no vertical scroll bar but
    // shows one, narrowing its rows, once they are taller than that; none otherwise.
    static std::optional<int> heightBeforeScrollBar(const QStyleOptionViewItem& option);
    // The first block of `document` whose bottom passes `height`, the text laid out no further;
    // none when the whole text is no taller.
    static QTextBlock firstBlockPast(QTextDocument& document, int height);
    // How tall the first lines of `document` are once they pass `height`, laid out no
    // further; none when the whole text is no taller.
    static std::optional<int> firstLinesTallerThan(QTextDocument& document, int height);

    struct Height {
        int width = -1;
        bool editing = false;
        NotebookRowType type = NotebookRowType::note;
        // What the row was measured from: its field's beginning while editing, what is drawn
        // else.
        QString text;
        QFont font;
        int height = 0;
    };

    NotebookRowsModel& rows_;
    NotebookStore& store_;
    bool editing_ = false;
    std::string copiedRowId_;
    TextSelection textSelection_;
    mutable std::unordered_map<std::string, Height> heights_;
    // The documents of the long texts drawn last, the latest first.
    struct LaidOut {
        DocumentKey key;
        int width = 0;
        // The whole text, not its beginning.
        bool whole = true;
        std::shared_ptr<QTextDocument> document;
        // What a row shows of it, once asked.
        std::optional<Extent> shows;
    };
    // extentWithin() of `document`, worked out once while it is kept at its width.
    Extent shownExtent(QTextDocument& document, const QFont& font) const;
    mutable std::deque<LaidOut> laidOut_;
    void keep(LaidOut laidOut) const;
    struct Preparing {
        std::uint64_t job = 0;
        DocumentKey key;
        int width = 0;
        std::stop_source stop;
    };
    mutable std::vector<Preparing> preparing_;
    mutable std::uint64_t lastJob_ = 0;
    // Made when the first very long text is drawn; joined (its job stopped) last.
    mutable std::unique_ptr<WorkerThread> preparer_;
};

}  // namespace korvane
