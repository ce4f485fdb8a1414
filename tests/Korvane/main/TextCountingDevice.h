#pragma once

#include <QImage>
#include <QPaintEngine>
#include <QSize>

namespace korvane::testing {

// A picture that draws nothing and counts the characters of the text painted on it, so that a
// test of what a repaint costs counts the text it draws (lines in sight, or every line of a
// long text) instead of timing it. Render a widget on it: widget.render(&device).
class TextCountingDevice final : public QImage {
  public:
    explicit TextCountingDevice(QSize size) : QImage(size, QImage::Format_ARGB32_Premultiplied) {}

    QPaintEngine* paintEngine() const override { return &engine_; }
    // The characters of every text item painted so far.
    qsizetype characters() const { return engine_.characters; }

  private:
    class Engine final : public QPaintEngine {
      public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}

        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        Type type() const override { return QPaintEngine::User; }

        void drawTextItem(const QPointF&, const QTextItem& item) override {
            characters += item.text().size();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        void drawRects(const QRect*, int) override {}
        void drawRects(const QRectF*, int) override {}
        void drawLines(const QLine*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawEllipse(const QRect&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPoints(const QPointF*, int) override {}
        void drawPoints(const QPoint*, int) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}

        qsizetype characters = 0;
    };

    mutable Engine engine_;
};

}  // namespace korvane::testing
