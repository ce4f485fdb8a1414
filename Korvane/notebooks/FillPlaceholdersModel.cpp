/*
 * Keeps one editable value per placeholder name of a command template and builds the filled
 * command from the template and those values when asked. The constructor fixes the set of names;
 * setValue only changes the values of those names and signals each real change, while
 * filledCommand and hasEmptyValue read the current values.
 */
#include "Korvane/notebooks/FillPlaceholdersModel.h"

#include <QCoreApplication>
#include <algorithm>

#include "KorvaneKit/storage/NotebookPlaceholders.h"

namespace korvane {

FillPlaceholdersModel::FillPlaceholdersModel(QString commandTemplate,
                                             const std::map<std::string, std::string>& placeholders,
                                             QObject* parent)
    : QObject(parent), template_(std::move(commandTemplate)) {
    // A name that the notebook has no value for still gets an entry, empty, so every name of the
    // template can be set and counts in hasEmptyValue.
    for (const auto& name : NotebookPlaceholders::names(template_.toStdString())) {
        names_.push_back(QString::fromStdString(name));
        const auto prefill = placeholders.find(name);
        values_.emplace(name, prefill == placeholders.end() ? std::string() : prefill->second);
    }
}

QString FillPlaceholdersModel::value(const QString& name) const {
    const auto found = values_.find(name.toStdString());
    return found == values_.end() ? QString() : QString::fromStdString(found->second);
}

void FillPlaceholdersModel::setValue(const QString& name, const QString& value) {
    const auto found = values_.find(name.toStdString());
    // Unknown names are ignored and the same text set again emits nothing, so the preview is not
    // rebuilt for an unchanged value.
    if (found == values_.end() || found->second == value.toStdString()) {
        return;
    }
    found->second = value.toStdString();
    emit filledCommandChanged();
}

QString FillPlaceholdersModel::filledCommand() const {
    return QString::fromStdString(
        NotebookPlaceholders::substitute(template_.toStdString(), values_));
}

bool FillPlaceholdersModel::hasEmptyValue() const {
    return std::any_of(values_.begin(), values_.end(),
                       [](const auto& entry) { return entry.second.empty(); });
}

QString FillPlaceholdersModel::title() {
    return tr("Fill In Placeholders");
}

QString FillPlaceholdersModel::emptyCommandText() {
    // The row display's own text for an empty command.
    return QCoreApplication::translate("NotebookRow", "[command is empty]");
}

}  // namespace korvane
