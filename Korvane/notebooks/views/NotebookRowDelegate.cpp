#include "Korvane/notebooks/views/NotebookRowDelegate.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <cmath>

#include "Korvane/notebooks/views/NotebookRowEditor.h"
#include "Korvane/shared/LeftToRightText.h"
#include "Korvane/shared/views/Icons.h"

namespace korvane {

NotebookRowDelegate::NotebookRowDelegate(NotebookRowsModel& rows, NotebookStore& store,
                                         QObject* parent)
    : QStyledItemDelegate(parent), rows_(rows), store_(store) {}

std::shared_ptr<QTextDocument> NotebookRowDelegate::document(const NotebookRowPresentation& shown,
                                                             const QStyleOptionViewItem& option,
                                                             int width) const {
    // Short texts cost little to lay out again; a long one is kept for the next call.
    constexpr size_t keptDocuments = 4;
    const bool kept = shown.shownText.size() >= keptFrom;
    const QRgb textColour = option.palette.color(QPalette::Text).rgba();
    const QRgb linkColour = option.palette.color(QPalette::Link).rgba();
    if (kept) {
        for (auto it = laidOut_.begin(); it != laidOut_.end(); ++it) {
            if (it->type == shown.type && it->text == textColour && it->linkColour == linkColour &&
                it->font == option.font && it->link == shown.link &&
                it->shownText == shown.shownText) {
                auto found = it->document;
                if (it->width != width) {
                    // The same text at another width (the list's scroll bar came or went):
                    // wrapped anew, not built anew.
                    it->width = width;
                    found->setTextWidth(width);
                }
                if (it != laidOut_.begin()) {
                    LaidOut latest = std::move(*it);
                    laidOut_.erase(it);
                    laidOut_.push_front(std::move(latest));
                }
                return found;
            }
        }
    }
    auto document = std::make_shared<QTextDocument>();
    document->setDocumentMargin(NotebookRowEditor::padding);
    document->setDefaultFont(NotebookRowEditor::fontFor(shown.type, option.font));
    QTextOption textOption = document->defaultTextOption();
    textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(textOption);
    QTextCursor cursor(document.get());
    // One edit: a cursor outside one places itself after each insertion, which lays out the
    // whole paragraph again, once per run of a long note.
    cursor.beginEditBlock();
    const QColor text = option.palette.color(QPalette::Text);
    QTextCharFormat plain;
    plain.setForeground(text);
    if (shown.type == NotebookRowType::note && !shown.spans->empty()) {
        // Asked once: the platform's answer takes locks, and a long note has many code runs.
        const QString fixedFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        for (const auto& run : *shown.spans) {
            QTextCharFormat format = plain;
            format.setFontWeight(run.strong ? QFont::Bold : QFont::Normal);
            format.setFontItalic(run.emphasis);
            format.setFontStrikeOut(run.strikethrough);
            if (run.code) {
                format.setFontFixedPitch(true);
                format.setFontFamilies({fixedFamily});
            }
            if (!run.link.isEmpty()) {
                format.setForeground(option.palette.color(QPalette::Link));
                format.setFontUnderline(true);
                // Where a click and the tool tip find the link's real target.
                format.setAnchor(true);
                format.setAnchorHref(run.link);
            }
            cursor.insertText(run.text, format);
        }
    } else {
        QTextCharFormat format = plain;
        if (!shown.link.isEmpty()) {
            format.setForeground(option.palette.color(QPalette::Link));
            format.setFontUnderline(true);
            format.setAnchor(true);
            format.setAnchorHref(shown.link);
        }
        // A command reads left to right, its right-to-left words kept in their written place;
        // a very long command is drawn by its first lines only.
        const QString drawn = shown.type == NotebookRowType::command ? measuredPart(shown.shownText)
                                                                     : shown.shownText;
        cursor.insertText(shown.type == NotebookRowType::command && !shown.showsEmptyText
                              ? LeftToRightText::isolated(drawn)
                              : drawn,
                          format);
    }
    cursor.endEditBlock();
    document->setTextWidth(width);
    if (kept) {
        laidOut_.push_front({shown.type, shown.shownText, shown.link, option.font, textColour,
                             linkColour, width, document});
        if (laidOut_.size() > keptDocuments) {
            laidOut_.pop_back();
        }
    }
    return document;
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

std::optional<int> NotebookRowDelegate::firstLinesTallerThan(QTextDocument& document, int height) {
    // Asking where a block lies lays the text out only down to that block.
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const qreal bottom = layout->blockBoundingRect(block).bottom();
        if (bottom > height) {
            return static_cast<int>(std::ceil(bottom));
        }
    }
    return std::nullopt;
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
    measure.setPlainText(part.isEmpty() ? QStringLiteral(" ") : part);
    measure.setTextWidth(width);
    Extent shown = extent(measure, maximumLines);
    shown.height += spare;
    shown.cut = shown.cut || part.size() < text.size();
    return shown;
}

QString NotebookRowDelegate::cutMarker() {
    return tr("⋯ The command goes on: Edit (Ctrl+E) shows all of it");
}

int NotebookRowDelegate::cutMarkerHeight(const QFont& font) {
    return QFontMetrics(font).lineSpacing() + NotebookRowEditor::padding;
}

QString NotebookRowDelegate::measuredPart(const QString& text) {
    // However narrow the row, a line holds a character: more than this many lines' worth
    // never changes a height capped at maximumLines, and laying out a text costs its length.
    constexpr qsizetype characters = 4000;
    qsizetype end = -1;
    for (int line = 0; line < maximumLines; ++line) {
        end = text.indexOf(QLatin1Char('\n'), end + 1);
        if (end < 0) {
            break;
        }
    }
    const qsizetype cut = end < 0 ? text.size() : end;
    return text.left(std::min(cut, characters));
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
    const Extent drawn = command
                             ? extent(*text, maximumLines)
                             : Extent{static_cast<int>(std::ceil(text->size().height())), false};
    const bool cut =
        command && (drawn.cut || measuredPart(shown.shownText).size() < shown.shownText.size());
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
            QFontMetrics(font).elidedText(cutMarker(), Qt::ElideRight, marker.width()));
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
    const QString text = editing_ ? QString::fromStdString(row->text()) : shown.shownText;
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
        // Notes and links are drawn whole.
        const auto laidOut = document(shown, option, width);
        // A list without its scroll bar measures its rows at a width that lasts only until a
        // row taller than it shows the bar: a long text is then laid out whole only once, at
        // the narrower width. Its first lines taller than the list are height enough to show
        // the bar, and that height is not kept.
        if (const auto listHeight = heightBeforeScrollBar(option);
            listHeight && shown.shownText.size() >= keptFrom) {
            if (const auto taller = firstLinesTallerThan(*laidOut, *listHeight)) {
                return {rowWidthNow, *taller + margin};
            }
        }
        height = static_cast<int>(std::ceil(laidOut->size().height()));
    }
    height += margin;
    cached = {width, editing_, type, text, option.font, height};
    return {rowWidthNow, height};
}

QWidget* NotebookRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const {
    const auto row = rows_.rowAt(index.row());
    if (!row) {
        return nullptr;
    }
    auto* editor = new NotebookRowEditor(store_, row, parent);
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

void NotebookRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const {
    editor->setGeometry(textRect(option.rect, NotebookRowType::note, true));
}

}  // namespace korvane
