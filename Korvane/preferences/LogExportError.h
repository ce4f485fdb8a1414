#pragma once

#include <QString>
#include <stdexcept>

namespace korvane {

// A failure of a log export, with the translated text that the sheet's alert shows.
class LogExportError : public std::runtime_error {
  public:
    explicit LogExportError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& message() const { return message_; }

  private:
    QString message_;
};

}  // namespace korvane
