#include "KorvaneQtSupport/SettingsFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/platform/Paths.h"

namespace korvane {

namespace {

bool isHexDigit(char16_t character) {
    return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f') ||
           (character >= 'A' && character <= 'F');
}

QByteArray upperHex(unsigned value, int digits) {
    return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0');
}

// A key or section name: letters, digits, "_", "-" and "." as they are, "/" as "\", every other
// character as %XX or %UXXXX.
void appendKey(QByteArray& out, QStringView key) {
    for (const QChar character : key) {
        const char16_t code = character.unicode();
        if (code == '/') {
            out += '\\';
        } else if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
                   (code >= '0' && code <= '9') || code == '_' || code == '-' || code == '.') {
            out += static_cast<char>(code);
        } else if (code <= 0xFF) {
            out += '%' + upperHex(code, 2);
        } else {
            out += "%U" + upperHex(code, 4);
        }
    }
}

// One value as QSettings turns it into text before escaping it.
QString variantText(const QVariant& value) {
    const auto geometry = [](std::string_view name, std::initializer_list<int> numbers) {
        QString text = QLatin1String("@") + QLatin1String(name.data(), name.size()) + '(';
        bool first = true;
        for (const int number : numbers) {
            text += (first ? QString() : QStringLiteral(" ")) + QString::number(number);
            first = false;
        }
        return text + ')';
    };
    switch (value.metaType().id()) {
        case QMetaType::UnknownType:
            return QStringLiteral("@Invalid()");
        case QMetaType::QByteArray:
            return "@ByteArray(" + QString::fromLatin1(value.toByteArray()) + ')';
        case QMetaType::QString:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Bool:
        case QMetaType::Float:
        case QMetaType::Double: {
            // A text that starts with "@" would read as one of the forms below.
            const QString text = value.toString();
            return text.startsWith('@') ? '@' + text : text;
        }
        case QMetaType::QRect: {
            const QRect rect = value.toRect();
            return geometry("Rect", {rect.x(), rect.y(), rect.width(), rect.height()});
        }
        case QMetaType::QSize: {
            const QSize size = value.toSize();
            return geometry("Size", {size.width(), size.height()});
        }
        case QMetaType::QPoint: {
            const QPoint position = value.toPoint();
            return geometry("Point", {position.x(), position.y()});
        }
        default: {
            const bool dateTime = value.metaType().id() == QMetaType::QDateTime;
            QByteArray bytes;
            {
                QDataStream stream(&bytes, QIODevice::WriteOnly);
                stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
                stream << value;
            }
            return (dateTime ? QStringLiteral("@DateTime(") : QStringLiteral("@Variant(")) +
                   QString::fromLatin1(bytes) + ')';
        }
    }
}

// A value's text with the escapes the reader undoes: control characters, quotes and
// backslashes escaped, the text quoted where a separator or an edge space would otherwise be
// taken for syntax. Binary forms keep to ASCII; everything else is UTF-8.
void appendValue(QByteArray& out, const QString& text) {
    const bool binary = text.startsWith(QLatin1String("@ByteArray(")) ||
                        text.startsWith(QLatin1String("@Variant("));
    const qsizetype start = out.size();
    bool needsQuotes = false;
    // After a numeric escape a hex digit would be read as part of it.
    bool escapeHexDigit = false;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t code = text[index].unicode();
        if (code == ';' || code == ',' || code == '=') {
            needsQuotes = true;
        }
        if (escapeHexDigit && isHexDigit(code)) {
            out += "\\x" + QByteArray::number(code, 16);
            continue;
        }
        escapeHexDigit = false;
        switch (code) {
            case '\0':
                out += "\\0";
                escapeHexDigit = true;
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            case '"':
            case '\\':
                out += '\\';
                out += static_cast<char>(code);
                break;
            default:
                if (code <= 0x1F || (code >= 0x7F && binary)) {
                    out += "\\x" + QByteArray::number(code, 16);
                    escapeHexDigit = true;
                } else if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (QChar::isHighSurrogate(code) && index + 1 < text.size() &&
                           text[index + 1].isLowSurrogate()) {
                    out += QStringView(text).mid(index, 2).toUtf8();
                    ++index;
                } else {
                    out += QStringView(text).mid(index, 1).toUtf8();
                }
        }
    }
    if (needsQuotes ||
        (out.size() > start && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

QByteArray valueText(const QVariant& value) {
    QByteArray out;
    const int type = value.metaType().id();
    if (type == QMetaType::QStringList ||
        (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        const QVariantList items = value.toList();
        if (items.isEmpty()) {
            // What reads back as an empty list.
            return "@Invalid()";
        }
        for (qsizetype index = 0; index < items.size(); ++index) {
            if (index != 0) {
                out += ", ";
            }
            appendValue(out, variantText(items[index]));
        }
        return out;
    }
    appendValue(out, variantText(value));
    return out;
}

// QSettings keeps what it read of a file, and reads it again only once the file's size or its
// modification time, to the millisecond, changed. Each version written here is stamped later
// than the one it replaces, so that a read after a write never gets what an earlier read kept.
void stampLaterThan(int descriptor, const std::filesystem::path& previous) {
    struct stat old {};
    struct stat current {};
    if (::stat(previous.c_str(), &old) != 0 || ::fstat(descriptor, &current) != 0) {
        return;
    }
    const auto milliseconds = [](const timespec& time) {
        return static_cast<int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
    };
    if (milliseconds(current.st_mtim) > milliseconds(old.st_mtim)) {
        return;
    }
    const int64_t later = milliseconds(old.st_mtim) + 1;
    const timespec times[2] = {{0, UTIME_OMIT}, {later / 1000, (later % 1000) * 1000000}};
    ::futimens(descriptor, times);
}

}  // namespace

QByteArray iniText(const QVariantMap& values) {
    // A key's first part is its section; keys without one are the General section, which is
    // written first, and a section of that name is escaped so that it stays a section.
    QMap<QString, QVariantMap> sections;
    for (auto entry = values.begin(); entry != values.end(); ++entry) {
        const qsizetype slash = entry.key().indexOf('/');
        if (slash == -1) {
            sections[QString()].insert(entry.key(), entry.value());
        } else {
            sections[entry.key().left(slash)].insert(entry.key().mid(slash + 1), entry.value());
        }
    }
    QByteArray out;
    for (auto section = sections.begin(); section != sections.end(); ++section) {
        if (!out.isEmpty()) {
            out += '\n';
        }
        if (section.key().isEmpty()) {
            out += "[General]";
        } else if (section.key().compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
            out += "[%General]";
        } else {
            out += '[';
            appendKey(out, section.key());
            out += ']';
        }
        out += '\n';
        for (auto entry = section->begin(); entry != section->end(); ++entry) {
            appendKey(out, entry.key());
            out += '=' + valueText(entry.value()) + '\n';
        }
    }
    return out;
}

namespace {

// The settings in the file at `path`; none when it is missing; nothing when it exists but
// cannot be read.
std::optional<QVariantMap> readSettings(const QString& path) {
    QVariantMap values;
    const QSettings file(path, QSettings::IniFormat);
    if (file.status() == QSettings::AccessError) {
        return std::nullopt;
    }
    for (const QString& key : file.allKeys()) {
        values.insert(key, file.value(key));
    }
    return values;
}

// Where a write of `path` goes: the end of its chain of symbolic links, whether or not that
// file exists yet (a link into a folder of dotfiles not filled yet), so that the links stay.
// A chain too long to be one the user made (a loop) is left to fail as the system says.
std::filesystem::path endOfLinks(std::filesystem::path path) {
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(path, error)) {
            return path;
        }
        const auto target = std::filesystem::read_symlink(path, error);
        if (error) {
            return path;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

// A value set here and the same value read back from the file (a switch comes back as the
// text "true") are one setting.
bool sameSetting(const QVariant& held, const QVariant& read) {
    return held == read || (held.canConvert<QString>() && read.canConvert<QString>() &&
                            held.toString() == read.toString());
}

// The permission bits of the settings file at `destination`, which its next version keeps;
// none when there is no file yet. The rename that puts the next version in place would replace
// a file that may not be written as well: such a file is refused instead, with the reason.
std::optional<mode_t> existingWritableMode(const std::filesystem::path& destination) {
    struct stat status {};
    if (::stat(destination.c_str(), &status) != 0) {
        return std::nullopt;
    }
    if (::access(destination.c_str(), W_OK) != 0) {
        throw FileSystemError("Cannot write “" + destination.string() +
                              "”: " + std::generic_category().message(errno) + ".");
    }
    // Root may write any file; one with no write bit at all was made read-only on purpose.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        throw FileSystemError("Cannot write “" + destination.string() +
                              "”: the file is read-only.");
    }
    return status.st_mode & 07777;
}

}  // namespace

SettingsFile::SettingsFile(QString path)
    : path_(std::move(path)), values_(readSettings(path_).value_or(QVariantMap())) {}

void SettingsFile::setValue(const QString& key, const QVariant& value) {
    set(key, value);
    write();
}

void SettingsFile::remove(const QString& key) {
    unset(key);
    write();
}

void SettingsFile::set(const QString& key, const QVariant& value) {
    values_.insert(key, value);
    unwritten_.insert(key);
}

void SettingsFile::unset(const QString& key) {
    values_.remove(key);
    unwritten_.insert(key);
}

void SettingsFile::write() {
    // The file as another writer may have left it, with this object's own changes on top.
    // A file that cannot be read now is replaced by what this object holds, as before.
    QVariantMap merged = readSettings(path_).value_or(values_);
    for (const QString& key : unwritten_) {
        if (values_.contains(key)) {
            merged.insert(key, values_.value(key));
        } else {
            merged.remove(key);
        }
    }
    for (auto entry = merged.begin(); entry != merged.end(); ++entry) {
        if (!values_.contains(entry.key()) ||
            !sameSetting(values_.value(entry.key()), entry.value())) {
            changedElsewhere_.insert(entry.key());
        }
    }
    for (auto entry = values_.begin(); entry != values_.end(); ++entry) {
        if (!merged.contains(entry.key())) {
            changedElsewhere_.insert(entry.key());
        }
    }
    // Memory follows the file even when the write fails: the other writer's values are in
    // the file already, and this object's changes stay unwritten for the next write.
    values_ = merged;

    const std::filesystem::path destination = endOfLinks(QFile::encodeName(path_).toStdString());
    std::error_code error;
    const auto folder = destination.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw FileSystemError("Cannot create the folder “" + folder.string() +
                                  "”: " + error.message() + ".");
        }
    }
    const std::optional<mode_t> mode = existingWritableMode(destination);
    const QByteArray text = iniText(values_);
    AtomicFile file(destination);
    if (mode && ::fchmod(file.descriptor(), *mode) != 0) {
        throw FileSystemError("Cannot keep the mode of “" + destination.string() +
                              "”: " + std::generic_category().message(errno) + ".");
    }
    file.write(std::string_view(text.constData(), static_cast<size_t>(text.size())));
    stampLaterThan(file.descriptor(), destination);
    file.commit();
    unwritten_.clear();
}

}  // namespace korvane
