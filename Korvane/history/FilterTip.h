#pragma once

#include <QObject>
#include <QString>

#include "Korvane/history/SearchViewModel.h"
#include "Korvane/support/TipsStore.h"

namespace korvane {

// The tip that points to the Filter menu once the history holds more than 100 commands and
// offers to group duplicates and hide failed commands in one step. It shows at most once per
// start of the application while eligible; its action and its close button retire it for
// good (kept in the tips store).
class FilterTip : public QObject {
    Q_OBJECT

  public:
    // The tips store's parameter that retires the tip (1) once it was acted on or closed.
    static constexpr const char* invalidatedKey = "SearchView.FilterTip.invalidated";

    // `tips` may be null (no tips store): the tip never shows. Both must outlive the tip.
    FilterTip(TipsStore* tips, SearchViewModel& model, QObject* parent = nullptr);

    static QString title();
    static QString message();
    static QString actionTitle();

    // The rule holds (more than 100 commands) and the tip was not retired.
    bool isEligible() const;
    // Eligible and not yet shown during this start; marks it shown when it says yes.
    bool takeShowing();
    // "Enable Filter": both toggles on (a search only when one changed), then retired.
    void enableFilter();
    // The close button: retired.
    void close();

    // Forgets that the tip was shown during this start (tests, a new process).
    static void resetShownThisStart();

  private:
    void invalidate();

    TipsStore* tips_;
    SearchViewModel& model_;
};

}  // namespace korvane
