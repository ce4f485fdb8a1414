#pragma once

#include <gtest/gtest.h>

#include <QPaintDevice>
#include <QPaintEngine>
#include <QTextItem>
#include <QTransform>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace korvane::testing {

// What a widget draws as text: each run of glyphs the painter hands on (one per direction and
// script), with where it starts in the widget. A right-to-left run laid out as part of a
// longer one shows up inside it, not as a run of its own.
class DrawnText final : public QPaintDevice {
  public:
    struct Run {
        QString text;
        QPointF at;
    };

    // The text runs `widget` draws when painted whole.
    static std::vector<Run> of(QWidget& widget) {
        DrawnText device(widget.size());
        widget.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
        return device.engine_->runs;
    }

    QPaintEngine* paintEngine() const override { return engine_.get(); }

  protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmWidthMM:
                return size_.width() * 254 / 960;
            case PdmHeightMM:
                return size_.height() * 254 / 960;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return 1 << 24;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

  private:
    class Engine final : public QPaintEngine {
      public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override {
            if (state.state() & QPaintEngine::DirtyTransform) {
                transform_ = state.transform();
            }
        }
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            runs.push_back({item.text(), transform_.map(at)});
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawRects(const QRect*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawLines(const QLine*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawPoints(const QPointF*, int) override {}
        Type type() const override { return QPaintEngine::User; }

        std::vector<Run> runs;

      private:
        QTransform transform_;
    };

    explicit DrawnText(QSize size) : size_(size), engine_(std::make_unique<Engine>()) {}

    QSize size_;
    std::unique_ptr<Engine> engine_;
};

// Where the one run among `runs` that holds `word` starts, left to right; a word drawn in no
// run, or in two, fails the test.
inline double leftOf(const std::vector<DrawnText::Run>& runs, const QString& word) {
    std::optional<double> found;
    for (const auto& run : runs) {
        if (run.text.contains(word)) {
            EXPECT_FALSE(found.has_value()) << word.toStdString() << " drawn twice";
            found = run.at.x();
        }
    }
    EXPECT_TRUE(found.has_value()) << word.toStdString();
    return found.value_or(-1);
}

}  // namespace korvane::testing
