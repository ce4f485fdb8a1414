#include "Korvane/shared/views/GlyphKeepingLayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <memory>

namespace korvane {

GlyphKeepingLayout::GlyphKeepingLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document) {}

QRectF GlyphKeepingLayout::blockBoundingRect(const QTextBlock& block) const {
    // Asked for every paragraph before it is laid out or drawn; the flag outlives the layouts
    // the editor makes again at each edit or width.
    if (block.isValid()) {
        block.layout()->setCacheEnabled(true);
    }
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void GlyphKeepingLayout::install(QPlainTextEdit& editor) {
    auto document = std::make_unique<QTextDocument>(&editor);
    document->setDocumentLayout(std::make_unique<GlyphKeepingLayout>(document.get()).release());
    editor.setDocument(document.release());
    // As the editor's first document had it.
    editor.document()->setDefaultFont(editor.font());
}

void keepShapedGlyphs(QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        block.layout()->setCacheEnabled(true);
    }
}

}  // namespace korvane
