#pragma once

#include <QColor>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "Korvane/notebooks/NotebookRowsModel.h"

namespace korvane {

// Draws a notebook's rows from their presentations while the notebook is viewed (a command
// as a code block, a note's inline Markdown, a link), and while it is edited sizes the rows
// for the editors that the list opens on the rows in sight.
class NotebookRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    NotebookRowDelegate(NotebookRowsModel& rows, NotebookStore& store, QObject* parent = nullptr);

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

    // The text of a viewed row as the list draws it, in a document `width` wide. A long
    // text's document is kept while it is drawn again as it was (repaints, scrolling, hit
    // tests), and at another width it is wrapped anew rather than built again: building and
    // laying it out costs its length, once.
    std::shared_ptr<QTextDocument> document(const NotebookRowPresentation& shown,
                                            const QStyleOptionViewItem& option, int width) const;

    // Where a row shows its menu button ("Edit": Delete) while editing.
    static QRect menuButtonRect(const QRect& row);
    // Where a viewed command row shows its Copy button, inside its code block.
    static QRect copyButtonRect(const QRect& row);
    // Where a row's text (or its editor) lies in the row: the one geometry that both measures
    // and draws, so that a row is exactly as tall as its text.
    static QRect textRect(const QRect& row, NotebookRowType type, bool editing);
    // The width the rows of `option`'s list are laid out at: its viewport's.
    static int rowWidth(const QStyleOptionViewItem& option);
    // Notes and links are drawn whole. A command is drawn at most maximumLines lines high,
    // then a line that says more follows (cutMarker()); a field grows to at most
    // maximumLines lines, then scrolls. The prefix of `text` that lays out those lines as
    // `text` would, laying out a long text costing its length.
    static QString measuredPart(const QString& text);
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
    // The line under a command cut after its first lines.
    static QString cutMarker();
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
    static constexpr int maximumLines = 20;
    static constexpr int copyButtonSize = 16;

  signals:
    void editorFocused(const QString& rowId, bool focused);

  private:
    // Texts at least this long keep their documents between draws and measures.
    static constexpr qsizetype keptFrom = 2000;
    // The viewport's height while the list of `option` shows no vertical scroll bar but
    // shows one, narrowing its rows, once they are taller than that; none otherwise.
    static std::optional<int> heightBeforeScrollBar(const QStyleOptionViewItem& option);
    // How tall the first lines of `document` are once they pass `height`, laid out no
    // further; none when the whole text is no taller.
    static std::optional<int> firstLinesTallerThan(QTextDocument& document, int height);

    struct Height {
        int width = -1;
        bool editing = false;
        NotebookRowType type = NotebookRowType::note;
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
        NotebookRowType type = NotebookRowType::note;
        QString shownText;
        QString link;
        QFont font;
        QRgb text = 0;
        QRgb linkColour = 0;
        int width = 0;
        std::shared_ptr<QTextDocument> document;
    };
    mutable std::deque<LaidOut> laidOut_;
};

}  // namespace korvane
