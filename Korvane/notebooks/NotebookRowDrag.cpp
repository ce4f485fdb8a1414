/*
 * Serialises dragged notebook rows to a JSON payload and reads such payloads back, checking each
 * element's shape strictly before any value is used. encode writes the array in the order its
 * fields are read. decode caps the size, parses, and rejects anything that is not an array of
 * exact {rowID: {store, row}, text} objects. mimeData pairs that payload with a plain-text
 * fallback for other receivers.
 */
#include "Korvane/notebooks/NotebookRowDrag.h"

#include <QString>
#include <array>
#include <nlohmann/json.hpp>

namespace korvane {

namespace {

using nlohmann::json;

// An object holding exactly these keys, each a value of the wanted kind.
template <size_t N>
bool hasExactly(const json& value,
                const std::array<std::pair<const char*, json::value_t>, N>& keys) {
    // Together with the check below that each listed key is found, matching the size to N means
    // the object holds exactly those keys and no extra one.
    if (!value.is_object() || value.size() != N) {
        return false;
    }
    for (const auto& [key, kind] : keys) {
        const auto found = value.find(key);
        if (found == value.end() || found->type() != kind) {
            return false;
        }
    }
    return true;
}

}  // namespace

QByteArray NotebookRowDrag::encode(const std::vector<NotebookRowDrag>& rows) {
    // In the order the fields are read: the identity first, the store before the row.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    // Each row becomes an object whose rowID holds store and row, the shape decode demands.
    for (const auto& row : rows) {
        array.push_back(
            {{"rowID", {{"store", row.rowID.store}, {"row", row.rowID.row}}}, {"text", row.text}});
    }
    // A stored text is not guaranteed to be UTF-8; a broken byte must not fail the drag.
    const std::string text =
        array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::vector<NotebookRowDrag>> NotebookRowDrag::decode(const QByteArray& payload) {
    // The cap is checked before parsing, so an oversized outside payload is never parsed.
    if (payload.size() > maxPayloadBytes) {
        return std::nullopt;
    }
    try {
        // Malformed JSON throws and is caught below. The get<std::string> calls cannot fail,
        // because hasExactly has already checked the types.
        const json document = json::parse(payload.cbegin(), payload.cend());
        if (!document.is_array()) {
            return std::nullopt;
        }
        std::vector<NotebookRowDrag> rows;
        rows.reserve(document.size());
        for (const auto& element : document) {
            // One malformed element rejects the whole payload; the well-formed rest is not kept.
            if (!hasExactly<2>(element, {{{"rowID", json::value_t::object},
                                          {"text", json::value_t::string}}})) {
                return std::nullopt;
            }
            const json& id = element.at("rowID");
            if (!hasExactly<2>(
                    id, {{{"store", json::value_t::string}, {"row", json::value_t::string}}})) {
                return std::nullopt;
            }
            rows.push_back({{id.at("store").get<std::string>(), id.at("row").get<std::string>()},
                            element.at("text").get<std::string>()});
        }
        // An empty array decodes to an empty vector, not to nullopt.
        return rows;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::unique_ptr<QMimeData> NotebookRowDrag::mimeData(const std::vector<NotebookRowDrag>& rows) {
    auto data = std::make_unique<QMimeData>();
    QString text;
    // A line feed goes only between rows: two rows ls and pwd give ls, a line feed, then pwd, with
    // none at the end.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            text += QLatin1Char('\n');
        }
        text += QString::fromStdString(rows[i].text);
    }
    data->setText(text);
    // The JSON goes under the private type so that a notebook editor can recognise its own rows;
    // other receivers read only the plain text.
    data->setData(QString::fromLatin1(mimeType), encode(rows));
    return data;
}

}  // namespace korvane
