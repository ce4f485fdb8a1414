#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <string>

namespace korvane {

// The Fill In Placeholders sheet of one command: a value for each of its placeholders,
// prefilled from the notebook's values, and the command filled with them as the user types.
// Nothing is run and nothing typed here is written back to the notebook.
class FillPlaceholdersModel : public QObject {
    Q_OBJECT

  public:
    // `placeholders`: the notebook's values by name; only names of the template are taken,
    // compared exactly (case included), the others left out.
    FillPlaceholdersModel(QString commandTemplate,
                          const std::map<std::string, std::string>& placeholders,
                          QObject* parent = nullptr);

    const QString& commandTemplate() const { return template_; }
    // The template's placeholder names in order of first appearance, each once.
    const QStringList& names() const { return names_; }
    QString value(const QString& name) const;
    // Ignored for a name that the template does not hold.
    void setValue(const QString& name, const QString& value);
    // The template with every named placeholder replaced by its value (empty ones too).
    QString filledCommand() const;
    // Whether some placeholder's value is empty: the filled command then lacks a part that
    // the template asks for ("ssh deploy@web-01 -p  uptime").
    bool hasEmptyValue() const;

    static QString title();
    // What the preview shows in place of an empty command.
    static QString emptyCommandText();

  signals:
    void filledCommandChanged();

  private:
    QString template_;
    QStringList names_;
    std::map<std::string, std::string> values_;
};

}  // namespace korvane
