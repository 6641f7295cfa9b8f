/*
 * Turns the command line into an outcome: a run with its arguments, help, about, or a rejection
 * with its reason. Boost.Program_options splits the options and fills local strings, and its
 * errors become the rejection message. The values are then checked as UTF-8 and stored as pairs,
 * and a byte limit is compared with the sector size. An outcome starts out as rejected, so the
 * error returns only have to supply the message.
 */
#include "image-restore/CommandLine/CommandLineParser.h"

#include "image-restore/Restore/CopyCommand.h"

#include <QByteArrayView>

#include <boost/program_options.hpp>
#include <sstream>

namespace halvex {

namespace po = boost::program_options;

namespace {

std::string render(const po::options_description& description)
{
    std::ostringstream text;
    text << description;
    return text.str();
}


std::string describe(const ArgumentsRecord::Entries& entries)
{
    std::string text = "{\n";
    for (const auto& [key, value] : entries)
        text += "        " + key + " = \"" + value + "\";\n";
    return text + "    }";
}

} // namespace

std::optional<std::string> ArgumentsRecord::value(std::string_view keyPath) const
{
    // Only the first dot separates: "pairs.source" gives the group "pairs" and the key "source",
    // and later dots would belong to the key. A path without a dot, or with another group, finds
    // nothing.
    const std::size_t dot = keyPath.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::string_view group = keyPath.substr(0, dot);
    const std::string_view key = keyPath.substr(dot + 1);
    const Entries* entries = group == "pairs" ? &pairs : group == "flags" ? &flags : nullptr;
    if (entries == nullptr)
        return std::nullopt;
    // Searched in stored order, so the first of two equal keys would win.
    for (const auto& [entryKey, entryValue] : *entries) {
        if (entryKey == key)
            return entryValue;
    }
    return std::nullopt;
}

std::string ArgumentsRecord::description() const
{
    return "{\n    flags =     " + describe(flags) + ";\n    pairs =     " + describe(pairs) + ";\n}";
}

std::optional<std::string> stringFromStdString(const std::string& text)
{
    // The size is passed explicitly, so the check covers the whole string even past a null byte.
    if (!QByteArrayView(text.data(), static_cast<qsizetype>(text.size())).isValidUtf8())
        return std::nullopt;
    return text;
}

CommandLineOutcome parseCommandLine(int argc, const char* const argv[])
{
    std::string source;
    std::string destination;
    std::string bytes;
    std::string hidden;

    const unsigned lineLength = po::options_description::m_default_line_length;
    // The second number is the least width kept for the descriptions, here half the line.
    po::options_description visible("Allowed options", lineLength, lineLength / 2);
    visible.add_options()
        ("help,h", "Display Help/Usage Window")
        ("about,?", "Display About Window")
        ("source", po::value<std::string>(&source)->required(), "Source file or device")
        ("destination", po::value<std::string>(&destination)->required(), "Destination file or device")
        ("bytes", po::value<std::string>(&bytes), "Limit copy to specific number of bytes");
    // Parsed along with the visible options but left out of the usage text, which is rendered from
    // visible alone. The name itself begins with a dash, hence the three dashes in the error label
    // below.
    po::options_description hiddenOptions("Hidden options", lineLength, lineLength / 2);
    hiddenOptions.add_options()
        ("-NSDocumentRevisionsDebugMode", po::value<std::string>(&hidden), "Hidden option with argument");
    po::options_description all;
    all.add(visible).add(hiddenOptions);

    CommandLineOutcome outcome;
    outcome.usage = render(visible);
    try {
        po::variables_map variables;
        po::store(po::parse_command_line(argc, argv, all, 0), variables);
        // This step copies the parsed values into the local strings and throws when a required
        // option is missing.
        po::notify(variables);
        if (variables.count("help") > 0) {
            outcome.kind = CommandLineOutcome::Kind::help;
            return outcome;
        }
        if (variables.count("about") > 0) {
            outcome.kind = CommandLineOutcome::Kind::about;
            return outcome;
        }
    } catch (const po::error& error) {
        outcome.errorMessage = error.what();
        return outcome;
    }

    // Each value is a path or a number as the caller's system wrote it: taken
    // whole as text, or the command line is refused. A value left out would
    // leave the helper waiting for a person, with nothing copied.
    struct Value {
        const char* option;
        const char* key;
        const std::string& text;
        bool keptWhenEmpty;
    };
    for (const Value& value : {Value{"--source", "source", source, true},
                               Value{"--destination", "destination", destination, true},
                               Value{"---NSDocumentRevisionsDebugMode", "NSDocumentRevisionsDebugMode", hidden, false},
                               Value{"--bytes", "bytes", bytes, false}}) {
        // An empty source or destination is still recorded and reads back as an empty string, not
        // as nothing. An empty byte limit is left out, as if it had not been given.
        if (value.text.empty() && !value.keptWhenEmpty)
            continue;
        std::optional<std::string> text = stringFromStdString(value.text);
        if (!text) {
            outcome.errorMessage = std::string("the argument for option '") + value.option + "' is not UTF-8 text";
            // Pairs accepted earlier in the loop are dropped, so a rejected outcome carries no
            // half-filled record.
            outcome.arguments = {};
            return outcome;
        }
        outcome.arguments.pairs.emplace_back(value.key, std::move(*text));
    }

    // A limit below one sector, or no number at all, would copy nothing and
    // still end in success.
    if (!bytes.empty()) {
        const std::optional<std::int64_t> limit = parseByteLimit(bytes);
        // The limit is read only after parsing succeeded. Exactly sectorSize passes; one byte less
        // is refused.
        if (!limit || *limit < sectorSize) {
            outcome.errorMessage = "the argument ('" + bytes + "') for option '--bytes' is invalid: "
                                   "expected a whole number of bytes, at least " + std::to_string(sectorSize);
            outcome.arguments = {};
            return outcome;
        }
    }

    outcome.kind = CommandLineOutcome::Kind::run;
    return outcome;
}

} // namespace halvex
