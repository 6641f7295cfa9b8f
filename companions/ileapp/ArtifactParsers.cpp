/*
 * Turns the backup files that a plugin's paths match into rows of text, and writes those rows as a
 * table. The plugin's settings are checked before any file is looked up; each matched file is then
 * resolved through the manifest and read either by a query or as a property list. Each file fills
 * a report of its own, which joins the plugin's report only after the file was read to its end.
 * Values become text while they are read, but are made fit for a tab-separated line only when
 * written, so rows in memory can still hold tabs and line breaks.
 */
#include "companions/ileapp/ArtifactParsers.h"

#include "core/Utils/FileDescriptor.h"
#include "core/Utils/TextExtraction/RegularFile.h"
#include "platform/Utf8.h"
#include "platform/plist/PropertyListValue.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <fstream>
#include <ostream>
#include <unordered_map>

namespace quarn::ileapp {

namespace fs = std::filesystem;
using plist::PropertyListValue;

namespace {

// Property lists are read whole; anything larger is not one a plugin reads.
constexpr std::uintmax_t kLargestPropertyList = 16 * 1024 * 1024;

// Two lowercase digits per byte, high half first: the byte 0xAF gives "af". The loop takes each
// byte as unsigned, since a negative char would index outside the digits.
std::string hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return text;
}

// Called by runPlugin outside its per-file try block, so a missing or non-text setting ends the
// whole run instead of skipping a file.
std::string setting(const ParserPlugin& plugin, const char* name)
{
    const auto found = plugin.definition.find(name);
    if (found == plugin.definition.end() || !found->is_string())
        throw PluginError("the plugin has no text \"" + std::string(name) + "\"");
    return found->get<std::string>();
}

// A NULL and an empty text both give an empty cell. Blobs are caught before getString, which would
// put their raw bytes into the cell.
std::string cellText(const SQLite::Column& column)
{
    if (column.isNull())
        return {};
    if (column.isBlob())
        return hex(std::string_view(static_cast<const char*>(column.getBlob()), column.getBytes()));
    return column.getString();
}

void runQuery(const std::string& query, const EvidenceDatabase& database, const std::string& source, Report& report)
{
    SQLite::Statement statement = database.prepare(query);
    // Headers are still empty only until a first database has been read successfully. Later ones
    // arrive with those names already set and add only rows.
    if (report.headers.empty()) {
        for (int index = 0; index < statement.getColumnCount(); ++index)
            report.headers.emplace_back(statement.getColumnName(index));
        report.headers.emplace_back("Source");
    }
    while (statement.executeStep()) {
        std::vector<std::string> row;
        for (int index = 0; index < statement.getColumnCount(); ++index)
            row.push_back(cellText(statement.getColumn(index)));
        row.push_back(source);
        report.rows.push_back(std::move(row));
    }
}

// The second the date falls in, also before 1970.
std::string utcText(PropertyListValue::Date date)
{
    // Rounds down, not towards zero: half a second before 1970 is -0.5 s, which floors to -1 and
    // prints as 1969-12-31 23:59:59. A plain cast would give 0, the first second of 1970.
    const std::time_t seconds = std::chrono::floor<std::chrono::seconds>(date).time_since_epoch().count();
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text.data();
}

// The report text of a value; an array, a dictionary or a keyed archive's uid
// as JSON holding the same texts for its dates and data. A date no system
// clock holds (a year-4001 "distant future") is left empty, never wrapped, and
// noted in dateLeftEmpty.
std::string valueText(const PropertyListValue& value, bool& dateLeftEmpty)
{
    switch (value.type()) {
    case PropertyListValue::Type::boolean:
        return *value.asBoolean() ? "true" : "false";
    case PropertyListValue::Type::integer: // 2^63 to 2^64 - 1 unsigned, as the list holds them
    case PropertyListValue::Type::real: {  // NaN and the infinities as the texts the XML form writes
        const nlohmann::json number = value.toJson();
        // A number that toJson gives as a string is taken out as text, because dump() would put
        // JSON quotes around it.
        return number.is_string() ? number.get<std::string>() : number.dump();
    }
    case PropertyListValue::Type::string:
        return *value.asString();
    case PropertyListValue::Type::date:
        if (const auto date = value.asDate())
            return utcText(*date);
        dateLeftEmpty = true;
        break;
    case PropertyListValue::Type::data:
        return hex(*value.asData());
    case PropertyListValue::Type::uid:
    case PropertyListValue::Type::array:
    case PropertyListValue::Type::dictionary:
        // The callback comes back here for the leaves and shares the flag by reference, so one
        // date left empty deep inside a dictionary marks the whole top-level entry.
        return value
            .toJson([&](const PropertyListValue& leaf) -> nlohmann::json { return valueText(leaf, dateLeftEmpty); })
            .dump();
    case PropertyListValue::Type::other:
        break;
    }
    return {};
}

// Reads the file up to the size limit, parses it and adds one row per entry. Every refusal is
// thrown, and runPlugin turns it into one skipped file.
void readEntries(const ParserPlugin& plugin, const fs::path& file, const std::string& source, Report& report,
                 std::ostream& messages)
{
    std::error_code failure;
    std::optional<RegularFile> opened = RegularFile::open(file, RegularFile::Links::refuse, failure);
    if (!opened)
        throw fs::filesystem_error("cannot be read", file, failure);
    const FileDescriptor reader(opened->release());
    std::string bytes;
    std::vector<char> buffer(1 << 16);
    while (const std::size_t count = reader.readSome(buffer.data(), buffer.size(), file)) {
        // Counts the bytes really read, before they are appended, so the text never outgrows the
        // limit even if the file grows meanwhile. Exactly 16 MiB still passes; one byte more does
        // not.
        if (bytes.size() + count > kLargestPropertyList)
            throw PluginError("too large for a property list");
        bytes.append(buffer.data(), count);
    }
    std::string refusal;
    const std::optional<PropertyListValue> root = PropertyListValue::parse(bytes, &refusal);
    // The parser's own reason is preferred. Without one, a failed parse gets the same general
    // message as a list whose root is no dictionary.
    if (!root && !refusal.empty())
        throw PluginError(refusal);
    if (!root || root->type() != PropertyListValue::Type::dictionary)
        throw PluginError("not a property list of a dictionary");

    report.headers = {"Key", "Value", "Source"};
    struct EntryText {
        std::string text;
        bool dateLeftEmpty = false;
    };
    const auto textOf = [](const PropertyListValue& value) {
        EntryText entry;
        entry.text = valueText(value, entry.dateLeftEmpty);
        return entry;
    };
    const auto addRow = [&](const std::string& key, const EntryText& entry) {
        report.rows.push_back({key, entry.text, source});
        if (entry.dateLeftEmpty)
            messages << plugin.key << ": " << source << ": the date of " << key
                     << " lies outside the dates this tool can show; its value is left empty\n";
    };
    const auto wanted = plugin.definition.find("keys");
    if (wanted == plugin.definition.end()) {
        root->forEachEntry([&](const std::string& key, const PropertyListValue& value) { addRow(key, textOf(value)); });
        return;
    }
    // The plugin's keys, in its order, from one walk of the dictionary.
    std::unordered_map<std::string, std::optional<EntryText>> texts;
    // Each wanted key gets an empty slot, and a key listed twice shares one. A slot still empty
    // after the walk means the dictionary lacks that key.
    for (const nlohmann::ordered_json& key : *wanted)
        if (key.is_string())
            texts.emplace(key.get<std::string>(), std::nullopt);
    root->forEachEntry([&](const std::string& key, const PropertyListValue& value) {
        if (const auto slot = texts.find(key); slot != texts.end())
            slot->second = textOf(value);
    });
    // With keys B, A, B and a dictionary of A and B, the rows come out as B, A, B. A key the
    // dictionary lacks gives no row and no message.
    for (const nlohmann::ordered_json& key : *wanted)
        if (key.is_string())
            if (const std::optional<EntryText>& entry = texts.at(key.get<std::string>()))
                addRow(key.get<std::string>(), *entry);
}

// "<domain>/<relative path>" as the two manifest patterns.
std::pair<std::string, std::string> manifestPatterns(const std::string& path)
{
    // Only the first slash divides: "HomeDomain/Library/SMS/sms.db" gives "HomeDomain" and
    // "Library/SMS/sms.db". A pattern for the domain therefore cannot itself contain a slash.
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == path.size())
        throw PluginError("the path \"" + path + "\" is not <domain>/<relative path>");
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// A cell that stays one valid UTF-8 field of a tab-separated line.
std::string tsvCell(std::string_view text)
{
    const auto plain = [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\t' && c != '\n' && c != '\r'; };
    std::string cell;
    cell.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        // Plain ASCII, most of any report, goes over in runs.
        const auto plainEnd = std::find_if_not(text.begin() + index, text.end(), plain);
        cell.append(text.begin() + index, plainEnd);
        index = static_cast<std::size_t>(plainEnd - text.begin());
        if (index == text.size())
            break;
        // Strictly: a surrogate, an overlong form or a number past U+10FFFF is no UTF-8.
        const std::size_t length = utf8SequenceLength(text, index);
        if (length == 0) {
            cell += '?';
            ++index;
            continue;
        }
        const char lead = text[index];
        // The plain run above has taken every other ASCII character, so a one-byte sequence here
        // is a tab or a line break. A CR LF pair becomes two blanks.
        if (length == 1 && (lead == '\t' || lead == '\n' || lead == '\r'))
            cell += ' ';
        else
            cell.append(text.substr(index, length));
        index += length;
    }
    return cell;
}

void writeLine(std::ostream& stream, const std::vector<std::string>& cells)
{
    for (std::size_t index = 0; index < cells.size(); ++index)
        stream << (index == 0 ? "" : "\t") << tsvCell(cells[index]);
    stream << '\n';
}

} // namespace

Report runPlugin(const ParserPlugin& plugin, const BackupManifest& manifest, std::ostream& messages)
{
    const std::string function = setting(plugin, "function");
    if (function != "sqlite_query" && function != "plist_entries")
        throw PluginError("the parser has no function \"" + function + "\"");

    // Fetched before the manifest is asked, so a plugin without a query fails even when the backup
    // holds no matching file.
    const std::string query = function == "sqlite_query" ? setting(plugin, "query") : std::string();

    Report report;
    // readPluginFile admits only plugins whose "paths" is a non-empty list of texts, which at()
    // and get() rely on here. A file matched by two paths is read and counted once for each.
    for (const nlohmann::ordered_json& path : plugin.definition.at("paths")) {
        const auto [domainPattern, relativePathPattern] = manifestPatterns(path.get<std::string>());
        const std::vector<BackupFile> files = manifest.files(domainPattern, relativePathPattern);
        // Looked up once per path and shared by all its files; property lists have no use for it.
        // It is set whenever the query branch below dereferences it, as that branch needs a
        // matched file.
        std::optional<BackupManifest::Companions> companions;
        if (function == "sqlite_query" && !files.empty())
            companions.emplace(manifest.companions(domainPattern, relativePathPattern));
        for (const BackupFile& file : files) {
            const std::string source = file.domain + "/" + file.relativePath;
            const std::string sourceNamed = printableText(source); // in messages
            // A row that may not be used or whose file the backup lacks is a
            // file of the plugin left unread, like one that cannot be read.
            std::optional<fs::path> stored;
            try {
                stored = manifest.storedFile(file);
            } catch (const RefusedBackupFile& refused) {
                messages << plugin.key << ": refused " << file.name() << ": " << refused.what() << '\n';
                ++report.filesSkipped;
                continue;
            }
            if (!stored) {
                messages << plugin.key << ": " << sourceNamed << " is listed but not stored in the backup\n";
                ++report.filesSkipped;
                continue;
            }
            // A file that cannot be read gives no row, not even those read
            // before its fault; the plugin's other files still give theirs.
            Report fromFile;
            // Hands over the column names known so far, so that runQuery does not take them again
            // from this file.
            fromFile.headers = report.headers;
            try {
                if (function == "sqlite_query") {
                    const EvidenceDatabase database(EvidenceDatabaseCopy(*stored, companions->stored(file)));
                    runQuery(query, database, source, fromFile);
                } else {
                    readEntries(plugin, *stored, source, fromFile, messages);
                }
            } catch (const std::exception& error) {
                messages << plugin.key << ": " << sourceNamed << ": " << error.what() << '\n';
                ++report.filesSkipped;
                continue;
            }
            // Reached only after a full read, so a file that failed cannot leave its column names
            // behind for the others.
            report.headers = std::move(fromFile.headers);
            report.rows.insert(report.rows.end(), std::make_move_iterator(fromFile.rows.begin()),
                               std::make_move_iterator(fromFile.rows.end()));
            ++report.filesRead;
        }
    }
    return report;
}

void writeTsv(const Report& report, const fs::path& file)
{
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    // If no file was read, the headers are empty and the report is a single blank line.
    writeLine(stream, report.headers);
    for (const std::vector<std::string>& row : report.rows)
        writeLine(stream, row);
    // Closed before the check because the last buffered bytes are written only now, and the
    // destructor would hide their failure. A file that could not be opened is also noticed here,
    // since writes to a failed stream do nothing.
    stream.close();
    if (!stream)
        throw fs::filesystem_error("cannot write the report", file, std::make_error_code(std::errc::io_error));
}

} // namespace quarn::ileapp
