#pragma once

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>

namespace korvane {

// The layout of a plain text editor whose paragraphs keep their shaped glyphs from one layout
// to the next drawing. Qt's own frees them after each layout and shapes a line again every
// time it is drawn, a caret blink included: that costs little for letters, but a colour emoji's
// glyph is decoded from its picture each time it is shaped, so that a screenful of them cost a
// tenth of a second at every repaint. What is kept is what the paragraphs laid out since the
// text or the width last changed hold, about the memory of the text shown.
class GlyphKeepingLayout : public QPlainTextDocumentLayout {
    Q_OBJECT

  public:
    explicit GlyphKeepingLayout(QTextDocument* document);

    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // Gives `editor` a new empty document laid out this way. Call it before the editor's
    // document is set up: the old document goes.
    static void install(QPlainTextEdit& editor);
};

// Makes each paragraph of `document` keep its shaped glyphs between its layout and its drawing
// (see GlyphKeepingLayout), for a document that is laid out and drawn as it stands.
void keepShapedGlyphs(QTextDocument& document);

}  // namespace korvane
