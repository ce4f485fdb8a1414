#pragma once

#include <QObject>
#include <functional>

#include "Korvane/shell/WindowModel.h"

namespace korvane {

// The search popup of a page (History, the notebooks list): the Search command raises the
// window's request counter, and while the toolbar with its search field is hidden each later
// request opens the page's search sheet, since the field cannot take the focus then. A request
// while the sheet is open leaves it open.
class SearchPopupRequests : public QObject {
    Q_OBJECT

  public:
    SearchPopupRequests(WindowModel& model, std::function<bool()> toolbarHidden,
                        QObject* parent = nullptr);

    bool isSheetShown() const { return sheetShown_; }
    // The sheet closed (Return, Escape or the desktop's own dismissal).
    void sheetClosed();

  signals:
    void sheetShownChanged(bool shown);

  private:
    void requested();

    std::function<bool()> toolbarHidden_;
    bool sheetShown_ = false;
};

}  // namespace korvane
