/*
 * Builds the screenshot scenes of the command-explanation sheet, each over a language model kept
 * in this file whose responses the scene's actions drive. sheet() makes the sheet with its model
 * as a Qt child. When the sheet asks the model to stream, the model keeps a guarded pointer to the
 * response it hands out. An action finds that model among the widget's children with modelOf and
 * emits the response's snapshot, finished or failed signals. write also advances the scene clock
 * by the sheet model's show interval after each emission, so that timed updates come due.
 */
#include "Screenshots/ExplainScenes.h"

#include <QPointer>
#include <cstdlib>

#include "Korvane/inspector/views/ExplainCommandSheet.h"

namespace korvane::screenshots {

namespace {

constexpr QSize sheetSize{560, 440};

const char* const command = "tar -xzvf release.tar.gz -C /opt/app --strip-components=1";

// The answer in Markdown. The streaming scene cuts it just before the second bullet, so that
// picture shows only the first bullet.
const char* const answer =
    "Extracts the archive **release.tar.gz** into `/opt/app`:\n"
    "\n"
    "- `-x` extracts, `-z` decompresses with gzip, `-v` lists each file, `-f` names the archive.\n"
    "- `-C /opt/app` changes into that folder first.\n"
    "- `--strip-components=1` drops the archive's top folder from every path.\n"
    "\n"
    "*Risky:* files already in `/opt/app` with the same names are overwritten without asking.";

// A model whose answer the scene writes; its state is the scene's.
class SceneLanguageModel final : public QObject, public LanguageModel {
  public:
    // A reason of nullopt reports the model as available; the "explain-off" scene passes turnedOff
    // instead.
    explicit SceneLanguageModel(std::optional<ModelUnavailability> reason) : reason_(reason) {}

    std::optional<ModelUnavailability> unavailableReason() const override { return reason_; }
    bool supportsLocale(const QString&) const override { return true; }
    // Ownership of the response goes to the caller. The QPointer only watches it and turns null
    // once the caller deletes it.
    std::unique_ptr<LanguageModelResponse> streamResponse(const QString&, const QString&) override {
        auto made = std::make_unique<LanguageModelResponse>();
        response = made.get();
        return made;
    }
    std::unique_ptr<LanguageModelResponse> checkAvailability() override {
        return std::make_unique<LanguageModelResponse>();
    }

    QPointer<LanguageModelResponse> response;

  private:
    std::optional<ModelUnavailability> reason_;
};

// A sheet over its own model, a child of the sheet: the sheet's answer, a member, goes first.
std::unique_ptr<QWidget> sheet(SceneContext& context, std::optional<ModelUnavailability> reason) {
    // If building the sheet throws, the unique_ptr still frees the model; the model becomes the
    // sheet's child only once the sheet exists.
    auto model = std::make_unique<SceneLanguageModel>(reason);
    auto widget = std::make_unique<ExplainCommandSheet>(command, *model, nullptr, context.clock);
    model.release()->setParent(widget.get());
    return widget;
}

// Aborts when no child is a SceneLanguageModel, which happens for any widget not made by sheet().
SceneLanguageModel& modelOf(QWidget& widget) {
    for (QObject* child : widget.children()) {
        if (auto* model = dynamic_cast<SceneLanguageModel*>(child)) {
            return *model;
        }
    }
    std::abort();
}

void write(QWidget& widget, SceneContext& context, const QString& text, bool finish) {
    auto& model = modelOf(widget);
    // With no response yet, or the response already deleted, there is nothing to emit, and the
    // clock is left alone.
    if (!model.response) {
        return;
    }
    emit model.response->snapshot(text);
    if (finish) {
        emit model.response->finished();
    }
    context.clock.advance(ExplainSheetModel::showInterval);
}

// The answer as a model server streams it: a word at a time, each chunk ending wherever the
// word ends, inside code, bold or italic spans too, then finished.
void writeInChunks(QWidget& widget, SceneContext& context, const QString& text) {
    // Each pass cuts at the next space after the current end and leaves the space out. For "a b c"
    // this writes "a", then "a b", then "a b c" once no space is left, all unfinished. The whole
    // text is then written once more with finished, so the last text is emitted twice.
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype space = text.indexOf(QLatin1Char(' '), end + 1);
        end = space < 0 ? text.size() : space;
        write(widget, context, text.left(end), false);
    }
    write(widget, context, text, true);
}

}  // namespace

// Every scene builds a fresh sheet of sheetSize. An empty action leaves the sheet as it starts,
// before any answer.
std::vector<Scene> explainScenes() {
    return {
        {"explain-loading",
         sheetSize,
         [](SceneContext& context) { return sheet(context, std::nullopt); },
         {}},
        {"explain-streaming", sheetSize,
         [](SceneContext& context) { return sheet(context, std::nullopt); },
         [](QWidget& widget, SceneContext& context) {
             const QString text(answer);
             write(widget, context, text.left(text.indexOf("- `-C")), false);
         }},
        {"explain-done", sheetSize,
         [](SceneContext& context) { return sheet(context, std::nullopt); },
         [](QWidget& widget, SceneContext& context) { write(widget, context, answer, true); }},
        {"explanation-streamed", sheetSize,
         [](SceneContext& context) { return sheet(context, std::nullopt); },
         [](QWidget& widget, SceneContext& context) { writeInChunks(widget, context, answer); }},
        {"explain-failed", sheetSize,
         [](SceneContext& context) { return sheet(context, std::nullopt); },
         [](QWidget& widget, SceneContext&) {
             auto& model = modelOf(widget);
             emit model.response->failed(
                 {LanguageModelError::Kind::other,
                  "The model server answered HTTP 500: <b>model crashed</b> while loading"});
         }},
        {"explain-off",
         sheetSize,
         [](SceneContext& context) { return sheet(context, ModelUnavailability::turnedOff); },
         {}},
        {"explain-not-ready", sheetSize,
         [](SceneContext& context) { return sheet(context, std::nullopt); },
         [](QWidget& widget, SceneContext&) {
             auto& model = modelOf(widget);
             emit model.response->failed({LanguageModelError::Kind::notReady, {}});
         }},
    };
}

}  // namespace korvane::screenshots
