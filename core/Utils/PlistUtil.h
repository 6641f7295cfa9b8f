#pragma once

#include "core/Models/Date.h"
#include "platform/plist/PropertyListValue.h"

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Reads, sets and removes single top-level entries of a property-list file
// whose root is a dictionary. Reads never fail: a missing or unreadable file, a
// root that is not a dictionary, a missing key or a value of another type give
// the default. Changes never throw: they rewrite the whole file atomically in
// XML form and log a failure. A file that exists but is not a dictionary's
// property list is never replaced. Callers serialise the changes of one file.
class PlistUtil {
public:
    using Value = plist::PropertyListValue;
    using Bytes = std::vector<std::uint8_t>;
    using Dictionary = std::map<std::string, Value>;

    PlistUtil() = delete;

    static bool boolValue(std::string_view key, const std::filesystem::path& file);      // false
    static std::int64_t integer(std::string_view key, const std::filesystem::path& file); // 0
    static double doubleValue(std::string_view key, const std::filesystem::path& file);   // 0.0
    static std::optional<std::string> string(std::string_view key, const std::filesystem::path& file);
    static std::optional<Date> date(std::string_view key, const std::filesystem::path& file);
    static std::optional<Bytes> data(std::string_view key, const std::filesystem::path& file);
    static std::optional<std::vector<Value>> array(std::string_view key, const std::filesystem::path& file);
    static std::optional<Dictionary> dictionary(std::string_view key, const std::filesystem::path& file);
    static std::optional<Value> value(std::string_view key, const std::filesystem::path& file);
    // Keys are compared exactly, letter case included.
    static bool contains(std::string_view key, const std::filesystem::path& file);
    // In the file's own order; empty without a dictionary.
    static std::vector<std::string> allKeys(const std::filesystem::path& file);

    static void set(const Value& value, std::string_view key, const std::filesystem::path& file);
    static void set(bool value, std::string_view key, const std::filesystem::path& file);
    template <std::integral Integer>
        requires(!std::same_as<Integer, bool>)
    static void set(Integer value, std::string_view key, const std::filesystem::path& file)
    {
        set(Value::integer(static_cast<std::int64_t>(value)), key, file);
    }
    static void set(double value, std::string_view key, const std::filesystem::path& file);
    static void set(std::string_view value, std::string_view key, const std::filesystem::path& file);
    static void set(const char* value, std::string_view key, const std::filesystem::path& file);
    static void set(Date value, std::string_view key, const std::filesystem::path& file);
    static void set(const Bytes& value, std::string_view key, const std::filesystem::path& file);
    static void set(const std::vector<Value>& value, std::string_view key, const std::filesystem::path& file);
    static void set(const Dictionary& value, std::string_view key, const std::filesystem::path& file);

    // Writes even when the key is absent, so a missing file becomes an empty dictionary.
    static void removeValue(std::string_view key, const std::filesystem::path& file);
};

} // namespace quarn
