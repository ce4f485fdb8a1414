#include "Korvane/notebooks/views/NotebookRowDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPointer>
#include <QTextCursor>
#include <cmath>

#include "Korvane/notebooks/views/NotebookRowEditor.h"
#include "Korvane/shared/LeftToRightText.h"

namespace korvane {

NotebookRowDelegate::NotebookRowDelegate(NotebookRowsModel& rows, NotebookStore& store,
                                         QObject* parent)
    : QStyledItemDelegate(parent), rows_(rows), store_(store) {}

std::unique_ptr<QTextDocument> NotebookRowDelegate::document(const NotebookRowPresentation& shown,
                                                             const QStyleOptionViewItem& option,
                                                             int width) const {
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(NotebookRowEditor::padding);
    document->setDefaultFont(NotebookRowEditor::fontFor(shown.type, option.font));
    QTextOption textOption = document->defaultTextOption();
    textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(textOption);
    QTextCursor cursor(document.get());
    const QColor text = option.palette.color(QPalette::Text);
    QTextCharFormat plain;
    plain.setForeground(text);
    if (shown.type == NotebookRowType::note && !shown.spans.empty()) {
        for (const auto& run : shown.spans) {
            QTextCharFormat format = plain;
            format.setFontWeight(run.strong ? QFont::Bold : QFont::Normal);
            format.setFontItalic(run.emphasis);
            format.setFontStrikeOut(run.strikethrough);
            if (run.code) {
                format.setFontFixedPitch(true);
                format.setFontFamilies(
                    {QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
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
        // A command reads left to right, its right-to-left words kept in their written place.
        cursor.insertText(shown.type == NotebookRowType::command && !shown.showsEmptyText
                              ? LeftToRightText::isolated(shown.shownText)
                              : shown.shownText,
                          format);
    }
    document->setTextWidth(width);
    return document;
}

void NotebookRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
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
    const QRect area = option.rect.adjusted(margin, margin / 2, -margin, -margin / 2);
    QStyleOptionViewItem textOption = option;
    if (option.state & QStyle::State_Selected) {
        textOption.palette.setColor(QPalette::Text,
                                    option.palette.color(QPalette::HighlightedText));
    }
    const auto text = document(shown, textOption, area.width());
    painter->save();
    if (shown.type == NotebookRowType::command) {
        painter->setRenderHint(QPainter::Antialiasing);
        QColor grey = option.palette.color(QPalette::Text);
        grey.setAlphaF(0.1F);
        painter->setPen(Qt::NoPen);
        painter->setBrush(grey);
        painter->drawRoundedRect(QRectF(area), 5, 5);
        if (shown.showsEmptyText) {
            painter->setOpacity(0.5);
        }
    } else {
        painter->setOpacity(shown.opacity);
    }
    painter->translate(area.topLeft());
    painter->setClipRect(QRect(QPoint(0, 0), area.size()));
    text->drawContents(painter);
    painter->restore();
}

QSize NotebookRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const int width = std::max(
        80, (option.widget ? option.widget->width() : option.rect.width()) - 2 * margin - 24);
    const auto row = rows_.rowAt(index.row());
    if (!row) {
        return {width, 0};
    }
    // Laying a text out is the cost of a row: each row's height is kept until its text, the
    // width or the mode changes, so a keystroke lays out only its own row.
    const NotebookRowType type = row->type().value_or(NotebookRowType::note);
    const NotebookRowPresentation shown =
        editing_ ? NotebookRowPresentation{} : rows_.presentation(index);
    const QString text = editing_ ? QString::fromStdString(row->text()) : shown.shownText;
    Height& cached = heights_[row->id()];
    if (cached.width == width && cached.editing == editing_ && cached.type == type &&
        cached.text == text && cached.font == option.font) {
        return {width, cached.height};
    }
    int height = 0;
    if (editing_) {
        QTextDocument measure;
        measure.setDocumentMargin(NotebookRowEditor::padding);
        measure.setDefaultFont(NotebookRowEditor::fontFor(type, option.font));
        measure.setPlainText(
            type != NotebookRowType::link && !text.isEmpty() ? text : QStringLiteral(" "));
        if (type != NotebookRowType::link) {
            measure.setTextWidth(width);
        }
        height = static_cast<int>(std::ceil(measure.size().height())) + margin;
    } else {
        const auto laidOut = document(shown, option, width);
        height = static_cast<int>(std::ceil(laidOut->size().height())) + margin;
    }
    cached = {width, editing_, type, text, option.font, height};
    return {width, height};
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
    editor->setGeometry(option.rect.adjusted(margin + 12, margin / 2, -margin - 28, -margin / 2));
}

}  // namespace korvane
