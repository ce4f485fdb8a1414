#include "Korvane/notebooks/views/NotebookRowDelegate.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <deque>

#include "Korvane/notebooks/views/NotebookRowEditor.h"
#include "Korvane/shared/TextBeginning.h"
#include "Korvane/shared/views/GlyphKeepingLayout.h"
#include "Korvane/shared/views/Icons.h"
#include "Korvane/shared/views/LinePieces.h"
#include "Korvane/support/WorkerThread.h"

namespace korvane {

NotebookRowDelegate::NotebookRowDelegate(NotebookRowsModel& rows, NotebookStore& store,
                                         QObject* parent)
    : QStyledItemDelegate(parent), rows_(rows), store_(store) {}

NotebookRowDelegate::~NotebookRowDelegate() {
    for (auto& job : preparing_) {
        job.stop.request_stop();
    }
}

std::shared_ptr<QTextDocument> NotebookRowDelegate::document(const NotebookRowPresentation& shown,
                                                             const QStyleOptionViewItem& option,
                                                             int width) const {
    return documentFor(shown, option, width).document;
}

RowTextStyle NotebookRowDelegate::styleOf(const NotebookRowPresentation& shown,
                                          const QStyleOptionViewItem& option) {
    RowTextStyle style;
    style.type = shown.type;
    style.font = NotebookRowEditor::fontFor(shown.type, option.font);
    style.text = option.palette.color(QPalette::Text);
    style.link = option.palette.color(QPalette::Link);
    if (shown.type == NotebookRowType::note) {
        style.fixedFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }
    style.linkTarget = shown.link;
    style.standsInForEmpty = shown.showsEmptyText;
    return style;
}

void NotebookRowDelegate::keep(LaidOut laidOut) const {
    // Short texts cost little to lay out again; a long one is kept for the next call.
    constexpr size_t keptDocuments = 4;
    laidOut_.push_front(std::move(laidOut));
    if (laidOut_.size() > keptDocuments) {
        laidOut_.pop_back();
    }
}

NotebookRowDelegate::Found NotebookRowDelegate::documentFor(const NotebookRowPresentation& shown,
                                                            const QStyleOptionViewItem& option,
                                                            int width, Prepare prepare) const {
    const bool command = shown.type == NotebookRowType::command;
    // A very long command is drawn by its first lines only.
    const auto built = [&] {
        std::shared_ptr<QTextDocument> document =
            rowTextDocument(command ? measuredPart(shown.shownText) : shown.shownText,
                            shown.spans->runs(), styleOf(shown, option), width);
        if (command) {
            // A command's first lines, laid out on this thread and drawn at every repaint.
            keepShapedGlyphs(*document);
        }
        return document;
    };
    if (shown.shownText.size() < keptFrom) {
        return {built(), true};
    }
    const DocumentKey key{shown.type,
                          shown.shownText,
                          shown.link,
                          option.font,
                          option.palette.color(QPalette::Text).rgba(),
                          option.palette.color(QPalette::Link).rgba()};
    const auto find = [&](bool whole, bool atThisWidth) -> LaidOut* {
        const auto found = std::find_if(laidOut_.begin(), laidOut_.end(), [&](const LaidOut& kept) {
            return kept.whole == whole && (!atThisWidth || kept.width == width) && kept.key == key;
        });
        if (found == laidOut_.end()) {
            return nullptr;
        }
        if (found != laidOut_.begin()) {
            LaidOut latest = std::move(*found);
            laidOut_.erase(found);
            laidOut_.push_front(std::move(latest));
        }
        return &laidOut_.front();
    };
    const auto wrapped = [width](LaidOut& kept) {
        if (kept.width != width) {
            // The same text at another width (the list's scroll bar came or went): wrapped
            // anew, not built anew.
            kept.width = width;
            kept.shows.reset();
            kept.document->setTextWidth(width);
        }
        return kept.document;
    };
    if (LaidOut* kept = find(true, true)) {
        return {kept->document, true};
    }
    if (command || shown.shownText.size() < preparedAwayFrom) {
        if (LaidOut* kept = find(true, false)) {
            return {wrapped(*kept), true};
        }
        auto document = built();
        keep({key, width, true, document});
        return {document, true};
    }
    if (prepare == Prepare::atThisWidth) {
        this->prepare(shown, option, key, width);
    }
    if (LaidOut* kept = find(true, false)) {
        return {kept->document, false};
    }
    if (LaidOut* kept = find(false, false)) {
        return {wrapped(*kept), false};
    }
    // Up to a line's end where one is near: the lines shown read as they will in the whole.
    QString beginning = TextBeginning::of(shown.shownText, beginningLength).text;
    if (const qsizetype lineEnd = beginning.lastIndexOf(QLatin1Char('\n'));
        lineEnd > beginning.size() / 2) {
        beginning.truncate(lineEnd);
    }
    const std::vector<StyledRun> runs = shown.type == NotebookRowType::note
                                            ? renderMarkdown(beginning, MarkdownSyntax::note)
                                            : std::vector<StyledRun>();
    auto document = std::shared_ptr<QTextDocument>(
        rowTextDocument(beginning, runs, styleOf(shown, option), width));
    keep({key, width, false, document});
    return {document, false};
}

RowTextStyle NotebookRowDelegate::unsharedStyle(const NotebookRowPresentation& shown,
                                                const QStyleOptionViewItem& option) {
    RowTextStyle style = styleOf(shown, option);
    // Copies of a font share the font engine it last found: the other thread's font is made
    // anew from the description.
    QFont font;
    font.fromString(style.font.toString());
    style.font = font;
    return style;
}

void NotebookRowDelegate::prepare(const NotebookRowPresentation& shown,
                                  const QStyleOptionViewItem& option, const DocumentKey& key,
                                  int width) const {
    for (auto& job : preparing_) {
        if (job.key == key && job.width == width) {
            return;
        }
    }
    // The same text at another width is no longer wanted there, nor a text no row shows now
    // (edited, or its row deleted).
    const auto shownByARow = [this](const QString& text) {
        for (int row = 0; row < rows_.rowCount(); ++row) {
            if (rows_.presentation(rows_.index(row)).shownText == text) {
                return true;
            }
        }
        return false;
    };
    std::erase_if(preparing_, [&](Preparing& job) {
        if (job.key == key || !shownByARow(job.key.shownText)) {
            job.stop.request_stop();
            return true;
        }
        return false;
    });
    if (!preparer_) {
        preparer_ = std::make_unique<WorkerThread>(QStringLiteral("NotebookRowLayout"));
    }
    const std::uint64_t job = ++lastJob_;
    std::stop_source stop;
    preparing_.push_back({job, key, width, stop});
    auto* self = const_cast<NotebookRowDelegate*>(this);
    using Prepared = std::shared_ptr<QTextDocument>;
    preparer_->run<Prepared>(
        self, stop.get_token(),
        [text = shown.shownText, runs = shown.spans, style = unsharedStyle(shown, option), width,
         window = thread()](std::stop_token stopped, const WorkerThread::Report&) -> Prepared {
            const std::vector<StyledRun> none;
            // A row shows no more than its tallest.
            std::unique_ptr<QTextDocument> document =
                rowTextDocument(text, style.type == NotebookRowType::note ? runs->runs() : none,
                                style, width, stopped, tallestRow);
            if (!document || !layOutDownTo(*document, tallestRow, stopped)) {
                return nullptr;
            }
            // Drawn, measured and deleted on the window's thread from now on.
            moveDocument(*document, window);
            return document;
        },
        [self, job, key, width](JobResult<Prepared> result) {
            self->prepared(job, key, width, result.ok() ? *result.value : nullptr);
        });
}

void NotebookRowDelegate::prepared(std::uint64_t job, const DocumentKey& key, int width,
                                   std::shared_ptr<QTextDocument> document) {
    std::erase_if(preparing_, [job](const Preparing& waiting) { return waiting.job == job; });
    if (!document) {
        return;
    }
    keep({key, width, true, std::move(document)});
    // The rows that show this text take its whole height.
    for (int row = 0; row < rows_.rowCount(); ++row) {
        const QModelIndex index = rows_.index(row);
        if (rows_.presentation(index).shownText == key.shownText) {
            emit sizeHintChanged(index);
        }
    }
}

QRect NotebookRowDelegate::textRect(const QRect& row, NotebookRowType type, bool editing) {
    if (editing) {
        // Room for the row menu's button on the right.
        return row.adjusted(margin + 12, margin / 2, -margin - 28, -margin / 2);
    }
    const QRect area = row.adjusted(margin, margin / 2, -margin, -margin / 2);
    // A command's text stops before its Copy button.
    return type == NotebookRowType::command ? area.adjusted(0, 0, -copyButtonSize - 6, 0) : area;
}

QRect NotebookRowDelegate::copyButtonRect(const QRect& row) {
    const QRect area = row.adjusted(margin, margin / 2, -margin, -margin / 2);
    return {area.right() - copyButtonSize - 5, area.top() + 5, copyButtonSize, copyButtonSize};
}

int NotebookRowDelegate::rowWidth(const QStyleOptionViewItem& option) {
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
        return view->viewport()->width();
    }
    return option.rect.width();
}

NotebookRowDelegate::Extent NotebookRowDelegate::extent(QTextDocument& document, int lines) {
    const int height = static_cast<int>(std::ceil(document.size().height()));
    int counted = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (layout == nullptr) {
            continue;
        }
        for (int line = 0; line < layout->lineCount(); ++line) {
            if (++counted == lines + 1) {
                const QTextLine previous = line > 0 ? layout->lineAt(line - 1) : QTextLine();
                const qreal bottom = previous.isValid()
                                         ? layout->position().y() + previous.y() + previous.height()
                                         : layout->position().y();
                return {std::min(height,
                                 static_cast<int>(std::ceil(bottom)) + NotebookRowEditor::padding),
                        true};
            }
        }
    }
    return {height, false};
}

std::optional<int> NotebookRowDelegate::heightBeforeScrollBar(const QStyleOptionViewItem& option) {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (view == nullptr || view->verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded ||
        view->verticalScrollBar()->isVisibleTo(view) ||
        view->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr,
                                 view->verticalScrollBar())) {
        return std::nullopt;
    }
    return view->viewport()->height();
}

QTextBlock NotebookRowDelegate::firstBlockPast(QTextDocument& document, int height) {
    // Asking where a block lies lays the text out only down to that block.
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (layout->blockBoundingRect(block).bottom() > height) {
            return block;
        }
    }
    return {};
}

std::optional<int> NotebookRowDelegate::firstLinesTallerThan(QTextDocument& document, int height) {
    const QTextBlock past = firstBlockPast(document, height);
    if (!past.isValid()) {
        return std::nullopt;
    }
    return static_cast<int>(std::ceil(document.documentLayout()->blockBoundingRect(past).bottom()));
}

NotebookRowDelegate::Extent NotebookRowDelegate::fieldExtent(const QString& text,
                                                             NotebookRowType type,
                                                             const QFont& font, int width) {
    QTextDocument measure;
    measure.setDocumentMargin(NotebookRowEditor::padding);
    measure.setDefaultFont(font);
    // As the field wraps: a word longer than the line is broken too.
    QTextOption wrap = measure.defaultTextOption();
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    measure.setDefaultTextOption(wrap);
    // A plain text field shows its last line only with a pixel to spare under it.
    constexpr int spare = 1;
    if (type == NotebookRowType::link) {
        // One line that scrolls sideways.
        measure.setPlainText(QStringLiteral(" "));
        return {static_cast<int>(std::ceil(measure.size().height())) + spare, false};
    }
    const QString part = measuredPart(text);
    // The list asks for an edited row's height and the field for its scroll bar, each after
    // every change, of the same text at the same width: the lines are laid out once for both.
    struct Measured {
        QString part;
        NotebookRowType type;
        // The font's description: a font itself would outlive the application's fonts.
        QString font;
        int width;
        Extent extent;
    };
    static std::deque<Measured> measured;
    const auto same = [&](const Measured& kept) {
        return kept.width == width && kept.type == type && kept.part == part &&
               kept.font == font.key();
    };
    Extent shown;
    if (const auto found = std::find_if(measured.begin(), measured.end(), same);
        found != measured.end()) {
        shown = found->extent;
    } else {
        // In the field's pieces: a line longer than a piece is held in paragraphs, each piece's
        // last line ending where the piece does.
        std::vector<qsizetype> breaks;
        measure.setPlainText(part.isEmpty()
                                 ? QStringLiteral(" ")
                                 : line_pieces::inPieces(part, line_pieces::pieceLength, breaks));
        measure.setTextWidth(width);
        shown = extent(measure, maximumLines);
        shown.height += spare;
        constexpr size_t keptMeasures = 4;
        measured.push_front({part, type, font.key(), width, shown});
        if (measured.size() > keptMeasures) {
            measured.pop_back();
        }
    }
    shown.cut = shown.cut || part.size() < text.size();
    return shown;
}

QString NotebookRowDelegate::cutMarker(NotebookRowType type) {
    switch (type) {
        case NotebookRowType::command:
            break;
        case NotebookRowType::note:
            return tr("⋯ The note goes on: Edit (Ctrl+E) shows all of it");
        case NotebookRowType::link:
            return tr("⋯ The link goes on: Edit (Ctrl+E) shows all of it");
    }
    return tr("⋯ The command goes on: Edit (Ctrl+E) shows all of it");
}

NotebookRowDelegate::Extent NotebookRowDelegate::shownExtent(QTextDocument& document,
                                                             const QFont& font) const {
    for (auto& kept : laidOut_) {
        if (kept.document.get() == &document) {
            if (!kept.shows) {
                kept.shows = extentWithin(document, font);
            }
            return *kept.shows;
        }
    }
    return extentWithin(document, font);
}

NotebookRowDelegate::Extent NotebookRowDelegate::extentWithin(QTextDocument& document,
                                                              const QFont& font) {
    const int fits = tallestRow - margin - NotebookRowEditor::padding;
    if (!firstBlockPast(document, fits).isValid()) {
        return {static_cast<int>(std::ceil(document.size().height())), false};
    }
    // Down to the last whole line that leaves room for the line saying more follows.
    const int shown = fits - cutMarkerHeight(font);
    const QTextBlock crossing = firstBlockPast(document, shown);
    const QTextLayout* lines = crossing.layout();
    qreal bottom = lines->position().y();
    for (int line = 0; line < lines->lineCount(); ++line) {
        const QTextLine next = lines->lineAt(line);
        const qreal nextBottom = lines->position().y() + next.y() + next.height();
        if (nextBottom + NotebookRowEditor::padding > shown) {
            break;
        }
        bottom = nextBottom;
    }
    return {static_cast<int>(std::ceil(bottom)) + NotebookRowEditor::padding, true};
}

int NotebookRowDelegate::cutMarkerHeight(const QFont& font) {
    return QFontMetrics(font).lineSpacing() + NotebookRowEditor::padding;
}

QString NotebookRowDelegate::measuredPart(const QString& text) {
    qsizetype end = -1;
    for (int line = 0; line < maximumLines; ++line) {
        end = text.indexOf(QLatin1Char('\n'), end + 1);
        if (end < 0) {
            break;
        }
    }
    const qsizetype cut = end < 0 ? text.size() : end;
    return text.left(std::min(cut, measuredCharacters));
}

void NotebookRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // The panel only: initStyleOption() would read the row's whole text as its display text,
    // at every repaint.
    QStyleOptionViewItem background = option;
    background.index = index;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
    if (editing_) {
        // The row's editor draws the rest; the row menu's button sits in the right margin.
        painter->save();
        QColor secondary = option.palette.color(QPalette::Text);
        secondary.setAlphaF(0.6F);
        painter->setPen(secondary);
        painter->drawText(menuButtonRect(option.rect), Qt::AlignCenter, QStringLiteral("⋯"));
        painter->restore();
        return;
    }
    const NotebookRowPresentation shown = rows_.presentation(index);
    const QRect area = textRect(option.rect, shown.type, false);
    QStyleOptionViewItem textOption = option;
    if (option.state & QStyle::State_Selected) {
        textOption.palette.setColor(QPalette::Text,
                                    option.palette.color(QPalette::HighlightedText));
    }
    const auto text = document(shown, textOption, area.width());
    // A command cut after its first lines ends at the last whole one, and a line under it
    // says that more follows.
    const bool command = shown.type == NotebookRowType::command;
    const Extent drawn = command ? extent(*text, maximumLines) : shownExtent(*text, option.font);
    const bool cut =
        drawn.cut || (command && measuredPart(shown.shownText).size() < shown.shownText.size());
    painter->save();
    if (shown.type == NotebookRowType::command) {
        painter->setRenderHint(QPainter::Antialiasing);
        QColor grey = option.palette.color(QPalette::Text);
        grey.setAlphaF(0.1F);
        painter->setPen(Qt::NoPen);
        painter->setBrush(grey);
        painter->drawRoundedRect(
            QRectF(option.rect.adjusted(margin, margin / 2, -margin, -margin / 2)), 5, 5);
        const auto row = rows_.rowAt(index.row());
        const bool copied = row && !copiedRowId_.empty() && row->id() == copiedRowId_;
        (copied ? icons::checkmark() : icons::copy()).paint(painter, copyButtonRect(option.rect));
        if (shown.showsEmptyText) {
            painter->setOpacity(0.5);
        }
    } else {
        painter->setOpacity(shown.opacity);
    }
    if (cut) {
        painter->save();
        QFont font = option.font;
        font.setItalic(true);
        painter->setFont(font);
        painter->setOpacity(0.6);
        painter->setPen(textOption.palette.color(QPalette::Text));
        const QRect marker(area.left() + NotebookRowEditor::padding,
                           area.top() + drawn.height - NotebookRowEditor::padding / 2,
                           area.width() - 2 * NotebookRowEditor::padding,
                           QFontMetrics(font).lineSpacing());
        painter->drawText(
            marker, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
            QFontMetrics(font).elidedText(cutMarker(shown.type), Qt::ElideRight, marker.width()));
        painter->restore();
    }
    // A note is as tall as its whole text, far taller than the list when it is long: only the
    // lines in sight are drawn, so that a repaint costs what shows, not the text's length.
    QRectF visible = painter->worldTransform().inverted().mapRect(
        QRectF(0, 0, painter->device()->width(), painter->device()->height()));
    if (painter->hasClipping()) {
        visible &= painter->clipBoundingRect();
    }
    painter->translate(area.topLeft());
    const QSize shownArea(area.width(),
                          cut ? drawn.height - NotebookRowEditor::padding : area.height());
    painter->setClipRect(QRect(QPoint(0, 0), shownArea));
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = textOption.palette;
    context.clip = QRectF(QPoint(0, 0), shownArea) & visible.translated(-QPointF(area.topLeft()));
    if (textSelection_.row == index.row() && textSelection_.anchor != textSelection_.position) {
        const int end = text->characterCount() - 1;
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = QTextCursor(text.get());
        selection.cursor.setPosition(std::min(textSelection_.anchor, end));
        selection.cursor.setPosition(std::min(textSelection_.position, end),
                                     QTextCursor::KeepAnchor);
        selection.format.setBackground(option.palette.color(QPalette::Highlight));
        selection.format.setForeground(option.palette.color(QPalette::HighlightedText));
        context.selections.append(selection);
    }
    // An empty clip would read as none: the whole text.
    if (!context.clip.isEmpty()) {
        text->documentLayout()->draw(painter, context);
    }
    painter->restore();
}

QSize NotebookRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const int rowWidthNow = std::max(80 + 2 * margin + 40, rowWidth(option));
    const auto row = rows_.rowAt(index.row());
    if (!row) {
        return {rowWidthNow, 0};
    }
    // Laying a text out is the cost of a row: each row's height is kept until its text, the
    // width or the mode changes, so a keystroke lays out only its own row.
    const NotebookRowType type = row->type().value_or(NotebookRowType::note);
    const NotebookRowPresentation shown =
        editing_ ? NotebookRowPresentation{} : rows_.presentation(index);
    // An edited row is as tall as its field's first lines: only the beginning of its stored
    // text is converted at a change, a little beyond what is measured to say whether the text
    // goes on.
    const QString text =
        editing_ ? TextBeginning::of(row->text(), measuredCharacters + 100).text : shown.shownText;
    const int width = textRect(QRect(0, 0, rowWidthNow, 100), type, editing_).width();
    Height& cached = heights_[row->id()];
    if (cached.width == width && cached.editing == editing_ && cached.type == type &&
        cached.text == text && cached.font == option.font) {
        return {rowWidthNow, cached.height};
    }
    int height = 0;
    if (editing_) {
        height =
            fieldExtent(text, type, NotebookRowEditor::fontFor(type, option.font), width).height;
    } else if (type == NotebookRowType::command) {
        const auto laidOut = document(shown, option, width);
        const Extent drawn = extent(*laidOut, maximumLines);
        height = drawn.height;
        if (drawn.cut || measuredPart(text).size() < text.size()) {
            height += cutMarkerHeight(option.font);
        }
    } else {
        // Notes and links are drawn whole, up to the tallest row.
        // A list without its scroll bar measures its rows at a width that lasts only until a
        // row taller than it shows the bar: a long text is then laid out whole only once, at
        // the narrower width. Its first lines taller than the list are height enough to show
        // the bar, and that height is not kept.
        if (const auto listHeight = heightBeforeScrollBar(option);
            listHeight && shown.shownText.size() >= keptFrom) {
            const Found first = documentFor(shown, option, width, Prepare::notYet);
            if (const auto taller = firstLinesTallerThan(*first.document, *listHeight)) {
                return {rowWidthNow, *taller + margin};
            }
        }
        const Found laidOut = documentFor(shown, option, width);
        const Extent drawn = shownExtent(*laidOut.document, option.font);
        height = drawn.height + (drawn.cut ? cutMarkerHeight(option.font) : 0);
        if (!laidOut.whole) {
            // What stands in for a text being prepared: its height lasts until the text is.
            return {rowWidthNow, height + margin};
        }
    }
    height += margin;
    cached = {width, editing_, type, text, option.font, height};
    return {rowWidthNow, height};
}

QWidget* NotebookRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    const auto row = rows_.rowAt(index.row());
    if (!row) {
        return nullptr;
    }
    auto* editor = new NotebookRowEditor(store_, row, parent,
                                         textRect(option.rect, NotebookRowType::note, true).size());
    auto* self = const_cast<NotebookRowDelegate*>(this);
    const QPersistentModelIndex persistent(index);
    connect(editor, &NotebookRowEditor::heightChanged, self, [self, persistent] {
        if (persistent.isValid()) {
            emit self->sizeHintChanged(persistent);
        }
    });
    connect(editor, &NotebookRowEditor::focused, self,
            [self, id = QString::fromStdString(row->id())](bool focused) {
                emit self->editorFocused(id, focused);
            });
    return editor;
}

void NotebookRowDelegate::setEditorData(QWidget* editor, const QModelIndex&) const {
    if (auto* rowEditor = qobject_cast<NotebookRowEditor*>(editor)) {
        rowEditor->showRowText();
    }
}

QRect NotebookRowDelegate::menuButtonRect(const QRect& row) {
    return {row.right() - margin - 24, row.top() + margin / 2, 24, 24};
}

bool NotebookRowDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason &&
        qobject_cast<NotebookRowEditor*>(object) != nullptr) {
        return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void NotebookRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const {
    editor->setGeometry(textRect(option.rect, NotebookRowType::note, true));
}

}  // namespace korvane
