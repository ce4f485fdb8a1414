#pragma once

#include <QObject>
#include <functional>

namespace korvane {

// What happens each time the application stops being the active one (the user switched to
// another program): the notebook store is saved, so that a crash or logout later loses
// nothing, and then the desktop widget is told to reload, so that it shows what was recorded
// meanwhile, whether or not the save succeeded. Becoming active does neither.
class ApplicationDeactivation : public QObject {
    Q_OBJECT

  public:
    ApplicationDeactivation(std::function<void()> save, std::function<void()> reloadWidget,
                            QObject* parent = nullptr);

  public slots:
    void stateChanged(Qt::ApplicationState state);

  private:
    std::function<void()> save_;
    std::function<void()> reloadWidget_;
};

}  // namespace korvane
