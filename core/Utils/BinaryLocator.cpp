/*
 * Turns a companion tool's fixed name into its path inside a resource bundle, and writes error
 * cases as text. The per-tool functions all go through locate, which asks the bundle for the
 * resource and throws LocatorError when there is none. errorCaseText builds that error's what()
 * and also serves BinarySelfTestError, so both read alike. No result is kept, so each call looks
 * at the disk again.
 */
#include "core/Utils/BinaryLocator.h"

namespace quarn {
namespace {

// Works byte by byte, so multi-byte UTF-8 passes through unchanged. The three bytes a"b come back
// as the six bytes "a\"b".
std::string quotedValue(std::string_view value)
{
    std::string text = "\"";
    for (const char character : value) {
        switch (character) {
        case '"':
            text += "\\\"";
            break;
        case '\\':
            text += "\\\\";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\t':
            text += "\\t";
            break;
        default:
            text += character;
        }
    }
    return text + "\"";
}

} // namespace

// An empty list still gives the brackets, as in caseName(). The labels and values are views, so
// their strings must outlive the call.
std::string errorCaseText(std::string_view caseName,
                          const std::vector<std::pair<std::string_view, std::string_view>>& labelledValues)
{
    std::string text(caseName);
    text += '(';
    for (std::size_t index = 0; index < labelledValues.size(); ++index) {
        const auto& [label, value] = labelledValues[index];
        if (index > 0)
            text += ", ";
        if (!label.empty())
            text += std::string(label) + ": ";
        text += quotedValue(value);
    }
    return text + ')';
}

BinaryLocator::LocatorError::LocatorError(std::string description, std::string name)
    : std::runtime_error(std::move(description)), name_(std::move(name))
{
}

BinaryLocator::LocatorError BinaryLocator::LocatorError::resourceNotFound(std::string name)
{
    // The text is built in its own statement because the next one moves name away.
    std::string description = errorCaseText("resourceNotFound", {{"name", name}});
    return LocatorError(std::move(description), std::move(name));
}

std::filesystem::path BinaryLocator::locate(const Bundle& bundle, const std::string& name)
{
    if (auto path = bundle.pathForResource(name))
        return *path;
    throw LocatorError::resourceNotFound(name);
}

std::filesystem::path BinaryLocator::rsyncURL(const Bundle& bundle) { return locate(bundle, "rsync"); }
std::filesystem::path BinaryLocator::dc3ddURL(const Bundle& bundle) { return locate(bundle, "dc3dd"); }
std::filesystem::path BinaryLocator::duURL(const Bundle& bundle) { return locate(bundle, "du"); }
std::filesystem::path BinaryLocator::ewfverifyURL(const Bundle& bundle) { return locate(bundle, "ewfverify"); }
std::filesystem::path BinaryLocator::ewfacquireURL(const Bundle& bundle) { return locate(bundle, "ewfacquire"); }
std::filesystem::path BinaryLocator::opensslURL(const Bundle& bundle) { return locate(bundle, "openssl"); }

} // namespace quarn
