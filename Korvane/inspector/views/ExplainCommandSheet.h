#pragma once

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>

#include "Korvane/inspector/ExplainSheetModel.h"
#include "Korvane/shared/views/StoredTextLabel.h"
#include "KorvaneQtSupport/VisibleText.h"

namespace korvane {

class SourceCodeTextView;

// A read-only text that never loads a resource: an answer cannot make it fetch anything.
class AnswerTextView : public QTextEdit {
    Q_OBJECT

  public:
    explicit AnswerTextView(QWidget* parent = nullptr);
    // The answer drawn from its Markdown, replacing what was shown. Direction controls in it
    // (a quoted command's, or the model's own) are written visibly, as in the command block.
    void showAnswer(const QString& markdown);

  protected:
    QVariant loadResource(int type, const QUrl& name) override;
    // A copy gives the answer's exact characters, its direction controls included.
    QMimeData* createMimeDataFromSelection() const override;

  private:
    // The answer's drawn text: the runs' texts one after another, each shown character at the
    // document position it is drawn at.
    VisibleText shown_;
};

// The sheet that explains one command: its title, the command, then the streamed answer,
// the failure or why the model cannot be used, and "Done" (Return). Closing it stops the
// answer. Window-modal; deletes itself when closed.
class ExplainCommandSheet : public QDialog {
    Q_OBJECT

  public:
    static constexpr QSize minimumSheetSize{460, 320};

    // `model` must outlive the sheet. Asks the model once shown.
    ExplainCommandSheet(const QString& command, LanguageModel& model, QWidget* parent = nullptr,
                        Clock& clock = Clock::system());
    // Opens a sheet for `command` over `parent`'s window and returns it.
    static ExplainCommandSheet* present(const QString& command, LanguageModel& model,
                                        QWidget* parent);

    ExplainSheetModel& model() { return model_; }
    SourceCodeTextView* commandBlock() const { return commandView_; }
    QStackedWidget* answerArea() const { return area_; }
    QWidget* loadingView() const { return loading_; }
    AnswerTextView* answerView() const { return answer_; }
    QWidget* messageView() const { return messageView_; }
    QLabel* messageTitle() const { return messageTitle_; }
    QLabel* messageText() const { return messageText_; }
    QPushButton* doneButton() const { return done_; }
    // "Open Settings…", shown while explaining is turned off and the sheet's window has a
    // Settings… command: an action named "showPreferences" (Settings on Preferences), else
    // one named "showSettings".
    QPushButton* openSettingsButton() const { return openSettings_; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QAction* settingsCommand() const;
    void showModel();
    void fitCommand();

    ExplainSheetModel model_;
    QScrollArea* commandScroll_;
    SourceCodeTextView* commandView_;
    QStackedWidget* area_;
    QWidget* loading_;
    AnswerTextView* answer_;
    QWidget* messageView_;
    QLabel* messageIcon_;
    QLabel* messageTitle_;
    StoredTextLabel* messageText_;
    QPushButton* done_;
    QPushButton* openSettings_;
};

}  // namespace korvane
