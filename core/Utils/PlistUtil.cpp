/*
 * Reads and changes single entries of a property-list file, going back to the disk on each call
 * and keeping nothing in memory between calls. The typed getters go through entry, which parses
 * the file and picks one item, then convert that item or fall back to a default. The typed setters
 * wrap their argument in a Value and end in the Value overload of set, which, like removeValue,
 * passes an edit to change for the read, edit and write. Two changes to one file must not overlap,
 * or the later write drops the earlier edit.
 */
#include "core/Utils/PlistUtil.h"

#include "core/Utils/AtomicFileWriter.h"
#include "core/Utils/FileDescriptor.h"
#include "core/Utils/QLogger.h"

#include <fcntl.h>

#include <array>
#include <functional>

namespace quarn {
namespace fs = std::filesystem;
namespace {

// Collects the file in chunks of up to 65536 bytes until a read returns 0, so a file of 150,000
// bytes takes at least three reads with data. An empty file gives an empty string, while a
// filesystem error gives none.
std::optional<std::string> readFile(const fs::path& file)
{
    try {
        const FileDescriptor descriptor = openFile(file, O_RDONLY);
        std::string bytes;
        std::array<char, 65536> buffer;
        while (const std::size_t count = descriptor.readSome(buffer.data(), buffer.size(), file))
            bytes.append(buffer.data(), count);
        return bytes;
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
}

// The file's root dictionary; nothing when the file is missing, unreadable,
// not a property list, or its root is no dictionary.
std::optional<PlistUtil::Value> rootDictionary(const fs::path& file)
{
    std::error_code error;
    if (!fs::exists(file, error))
        return std::nullopt;
    const auto bytes = readFile(file);
    if (!bytes)
        return std::nullopt;
    auto root = PlistUtil::Value::parse(*bytes);
    if (!root || root->type() != PlistUtil::Value::Type::dictionary)
        return std::nullopt;
    return root;
}

// A missing key and an unusable file both come back as none, so callers can't tell them apart.
std::optional<PlistUtil::Value> entry(std::string_view key, const fs::path& file)
{
    const auto root = rootDictionary(file);
    return root ? root->item(key) : std::nullopt;
}

// Logs the file's name without its folder.
void logWriteFailure(const fs::path& file, std::string_view reason)
{
    QLogger::log("Failed to write plist at " + file.filename().string() + ": " + std::string(reason),
                 QLogger::LogLevel::error);
}

// Reads the dictionary (an empty one for a missing file), changes it and writes
// it back whole. An existing file that is not a dictionary's property list is
// left as it is: replacing it would lose its content.
void change(const fs::path& file, const std::function<void(PlistUtil::Value&)>& apply)
{
    std::error_code error;
    std::optional<PlistUtil::Value> root;
    if (fs::exists(file, error)) {
        root = rootDictionary(file);
        if (!root) {
            logWriteFailure(file, "the file exists but holds no property-list dictionary; it was left unchanged");
            return;
        }
    } else {
        root = PlistUtil::Value::dictionary();
    }
    // Both branches above have filled root by now, so the dereference is valid.
    apply(*root);
    try {
        writeFileAtomically(file, root->toXml());
    } catch (const std::exception& failure) {
        logWriteFailure(file, failure.what());
    }
}

} // namespace

bool PlistUtil::boolValue(std::string_view key, const fs::path& file)
{
    const auto found = entry(key, file);
    // A stored false, a missing key and a value that is no boolean all give false; contains or
    // value can tell a missing key from the others.
    return found ? found->asBoolean().value_or(false) : false;
}

std::int64_t PlistUtil::integer(std::string_view key, const fs::path& file)
{
    const auto found = entry(key, file);
    return found ? found->asInteger().value_or(0) : 0;
}

double PlistUtil::doubleValue(std::string_view key, const fs::path& file)
{
    const auto found = entry(key, file);
    return found ? found->asReal().value_or(0.0) : 0.0;
}

std::optional<std::string> PlistUtil::string(std::string_view key, const fs::path& file)
{
    const auto found = entry(key, file);
    return found ? found->asString() : std::nullopt;
}

std::optional<Date> PlistUtil::date(std::string_view key, const fs::path& file)
{
    const auto found = entry(key, file);
    if (!found)
        return std::nullopt;
    const auto date = found->asDate();
    // A date entry without a convertible value is logged, since the caller sees the same empty
    // result as for a missing key.
    if (!date && found->type() == Value::Type::date)
        QLogger::log("The date " + std::string(key) + " of " + file.filename().string()
                         + " lies outside the dates this system can hold",
                     QLogger::LogLevel::warning);
    return date;
}

std::optional<PlistUtil::Bytes> PlistUtil::data(std::string_view key, const fs::path& file)
{
    const auto found = entry(key, file);
    const auto bytes = found ? found->asData() : std::nullopt;
    if (!bytes)
        return std::nullopt;
    return Bytes(bytes->begin(), bytes->end());
}

std::optional<std::vector<PlistUtil::Value>> PlistUtil::array(std::string_view key, const fs::path& file)
{
    const auto found = entry(key, file);
    // The type is checked first, so that a value of another type gives none instead of a list.
    if (!found || found->type() != Value::Type::array)
        return std::nullopt;
    return found->elements();
}

std::optional<PlistUtil::Dictionary> PlistUtil::dictionary(std::string_view key, const fs::path& file)
{
    const auto found = entry(key, file);
    if (!found || found->type() != Value::Type::dictionary)
        return std::nullopt;
    Dictionary result;
    // The map sorts by key, so the order of the file is lost here; allKeys is the call that keeps
    // it for the root.
    found->forEachEntry([&](const std::string& name, const Value& item) { result.emplace(name, item); });
    return result;
}

std::optional<PlistUtil::Value> PlistUtil::value(std::string_view key, const fs::path& file)
{
    return entry(key, file);
}

bool PlistUtil::contains(std::string_view key, const fs::path& file)
{
    const auto root = rootDictionary(file);
    // Tests for the key alone, so a value of any type counts.
    return root && root->contains(key);
}

std::vector<std::string> PlistUtil::allKeys(const fs::path& file)
{
    const auto root = rootDictionary(file);
    return root ? root->keys() : std::vector<std::string>();
}

void PlistUtil::set(const Value& value, std::string_view key, const fs::path& file)
{
    // The lambda may hold references because change calls it before returning.
    change(file, [&](Value& root) { root.set(key, value); });
}

// Value::boolean gives an argument that matches the Value overload exactly, so this call doesn't
// recurse; the setters below rely on the same step.
void PlistUtil::set(bool value, std::string_view key, const fs::path& file) { set(Value::boolean(value), key, file); }

void PlistUtil::set(double value, std::string_view key, const fs::path& file) { set(Value::real(value), key, file); }

void PlistUtil::set(std::string_view value, std::string_view key, const fs::path& file)
{
    set(Value::string(value), key, file);
}

// Without this overload a string literal would pick the bool one, because a pointer converts to
// bool by a standard conversion, which ranks above the user-defined conversion to string_view.
// Setting "no" would then store true.
void PlistUtil::set(const char* value, std::string_view key, const fs::path& file)
{
    set(std::string_view(value), key, file);
}

void PlistUtil::set(Date value, std::string_view key, const fs::path& file) { set(Value::date(value), key, file); }

// The view carries an explicit size, so zero bytes inside the data don't end it early.
void PlistUtil::set(const Bytes& value, std::string_view key, const fs::path& file)
{
    set(Value::data(std::string_view(reinterpret_cast<const char*>(value.data()), value.size())), key, file);
}

void PlistUtil::set(const std::vector<Value>& value, std::string_view key, const fs::path& file)
{
    Value array = Value::array();
    for (const Value& element : value)
        array.append(element);
    set(array, key, file);
}

// Entries are handed over in the map's key order, whatever order they were inserted in.
void PlistUtil::set(const Dictionary& value, std::string_view key, const fs::path& file)
{
    set(Value::dictionary(std::vector<std::pair<std::string, Value>>(value.begin(), value.end())), key, file);
}

// Removing "a" from a root of a = 1 and b = 2 writes the file again with b = 2 alone.
void PlistUtil::removeValue(std::string_view key, const fs::path& file)
{
    change(file, [&](Value& root) { root.remove(key); });
}

} // namespace quarn
