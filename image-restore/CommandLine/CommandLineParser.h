#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvex {

// The arguments record the restore run starts from: "pairs" holds the option
// values in the order they were filled, "flags" stays empty.
struct ArgumentsRecord {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    Entries pairs;
    Entries flags;

    // Reads "pairs.<key>" or "flags.<key>"; nothing for a missing entry.
    std::optional<std::string> value(std::string_view keyPath) const;
    // The record as the log shows it.
    std::string description() const;
};

struct CommandLineOutcome {
    enum class Kind { run, help, about, rejected };
    Kind kind = Kind::rejected;
    ArgumentsRecord arguments; // kind run
    std::string usage;         // the options table under "Allowed options"
    std::string errorMessage;  // kind rejected: the reason, without "Error: "
};

// Parses the helper's command line. Never throws for what the user typed.
CommandLineOutcome parseCommandLine(int argc, const char* const argv[]);

// The bytes as UTF-8 text; nothing when they are not valid UTF-8.
std::optional<std::string> stringFromStdString(const std::string& text);

} // namespace halvex
