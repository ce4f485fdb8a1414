/*
 * Turns history runs into clipboard text and a JSON array of commands, and reads that array back
 * from MIME data. joinedCommands drops empty commands, but commandsMimeData keeps them, so its
 * array has one entry per run. Both MIME forms carry the same list in the same order.
 */
#include "Korvane/history/HistoryCopy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace korvane {

std::optional<QString> HistoryCopy::joinedCommands(const std::vector<HistoryItem>& items) {
    QStringList texts;
    for (const auto& item : items) {
        // Empty commands are skipped: the runs "ls", "", "pwd" give "ls\npwd".
        if (auto text = QString::fromStdString(item.cmdCleaned()); !text.isEmpty()) {
            texts.push_back(std::move(text));
        }
    }
    // Either no runs or only empty commands: the caller gets no text rather than an empty string.
    if (texts.isEmpty()) {
        return std::nullopt;
    }
    return texts.join(QLatin1Char('\n'));
}

std::unique_ptr<QMimeData> HistoryCopy::commandsMimeData(const std::vector<HistoryItem>& items) {
    QStringList texts;
    for (const auto& item : items) {
        // Empty commands are kept here, unlike joinedCommands.
        texts.push_back(QString::fromStdString(item.cmdCleaned()));
    }
    return commandsMimeData(texts);
}

std::unique_ptr<QMimeData> HistoryCopy::commandsMimeData(const QStringList& commands) {
    auto data = std::make_unique<QMimeData>();
    data->setText(commands.join(QLatin1Char('\n')));
    data->setData(
        QString::fromLatin1(commandsMimeType),
        QJsonDocument(QJsonArray::fromStringList(commands)).toJson(QJsonDocument::Compact));
    return data;
}

std::optional<std::vector<QString>> HistoryCopy::commands(const QMimeData& data) {
    const QString type = QString::fromLatin1(commandsMimeType);
    if (!data.hasFormat(type)) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(data.data(type));
    // Bytes that are not JSON parse to a null document, which is not an array, so they end here as
    // well.
    if (!document.isArray()) {
        return std::nullopt;
    }
    std::vector<QString> texts;
    for (const auto& value : document.array()) {
        // A single non-string element rejects the whole array rather than being skipped.
        if (!value.isString()) {
            return std::nullopt;
        }
        texts.push_back(value.toString());
    }
    return texts;
}

}  // namespace korvane
