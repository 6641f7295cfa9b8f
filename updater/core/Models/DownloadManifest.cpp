/*
 * Reads the update manifest and forms the address a mode downloads from. parse checks the root and
 * the three top-level members first, then has decodeEntry read the production and the development
 * entry. Both are required, so a document lacking one fails whichever mode is in use. After that,
 * base and entry choose by mode, and downloadURL joins what they return.
 */
#include "updater/core/Models/DownloadManifest.h"

#include "updater/core/Constants.h"
#include "updater/core/Models/JSONDecoding.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace quarn::updater {
namespace {

using nlohmann::json;

[[noreturn]] void throwCorrupted(const std::string& message)
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, {}, message);
}

// A member that must be present and of the given JSON type; a value of another
// type counts as missing.
const json* member(const json& object, std::string_view key, json::value_t type)
{
    const auto found = object.find(std::string(key));
    if (found == object.end() || found->type() != type)
        return nullptr;
    // Points into the object passed in, so it must not outlive that object; parse keeps the
    // document in a local until it returns.
    return &*found;
}

DownloadManifest::DMGEntry decodeEntry(const json& value)
{
    using namespace json_decoding;
    // The paths in these errors start at the entry itself, not at the root of the document.
    requireObject(value, {});
    DownloadManifest::DMGEntry entry;
    entry.url = requireString(value, "url", {});
    entry.sha256Hash = requireString(value, std::string(Constants::downloadsJSONKey_Hash), {});
    // An absent or null version leaves the default "unknown"; a version of another type throws.
    if (auto version = optionalString(value, "version", {}))
        entry.version = std::move(*version);
    return entry;
}

QUrl validURL(const std::string& text)
{
    // Strict mode refuses malformed text that Qt's default tolerant mode would try to repair. A
    // refusal becomes an empty URL, which downloadURL tests for.
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

} // namespace

DownloadManifest DownloadManifest::parse(std::string_view data)
{
    const json document = json::parse(data);
    // Like the platform reader without its fragments option, only an object or
    // an array may stand at the top.
    if (!document.is_object() && !document.is_array())
        throw json::parse_error::create(101, 0, "JSON text did not start with array or object", nullptr);
    // What fails here is an array: it passes the check above as readable JSON and is reported as a
    // DecodingError instead of a parse error.
    if (!document.is_object())
        throwCorrupted("Root is not a JSON object");

    const json* base = member(document, Constants::downloadsJSONKey_BaseURL, json::value_t::string);
    if (!base)
        throwCorrupted("Missing 'base_url' at root");
    const json* devBase = member(document, Constants::downloadsJSONKey_BaseURLDev, json::value_t::string);
    if (!devBase)
        throwCorrupted("Missing 'base_url-dev' at root");
    const json* universal = member(document, Constants::downloadsJSONKey_Universal, json::value_t::object);
    if (!universal)
        throwCorrupted("Missing 'updaters-universal' key");

    DownloadManifest manifest;
    manifest.baseURL = base->get<std::string>();
    manifest.devBaseURL = devBase->get<std::string>();

    // Looked up without a type check, unlike the members above: decodeEntry reports an entry that
    // is no object as a type mismatch, not as missing.
    const auto production = universal->find(std::string(Constants::downloadsJSONKey_QUARNTessel));
    if (production == universal->end())
        throwCorrupted("Missing 'quarn_tessel' entry");
    manifest.productionDMG = decodeEntry(*production);

    const auto development = universal->find(std::string(Constants::downloadsJSONKey_QUARNTesselDev));
    if (development == universal->end())
        throwCorrupted("Missing 'quarn_tessel-dev' entry");
    manifest.devDMG = decodeEntry(*development);

    return manifest;
}

const std::string& DownloadManifest::base(UpdateMode mode) const
{
    return mode == UpdateMode::tester ? devBaseURL : baseURL;
}

const DownloadManifest::DMGEntry& DownloadManifest::entry(UpdateMode mode) const
{
    return mode == UpdateMode::tester ? devDMG : productionDMG;
}

QUrl DownloadManifest::downloadURL(UpdateMode mode) const
{
    const std::string& modeBase = base(mode);
    // Only the end of the base is examined. "b" and "b/" with "x.dmg" both give "b/x.dmg", while
    // "b" with "/x.dmg" gives "b//x.dmg".
    const std::string separator = modeBase.ends_with('/') ? "" : "/";
    if (const QUrl joined = validURL(modeBase + separator + entry(mode).url); !joined.isEmpty())
        return joined;
    if (const QUrl baseOnly = validURL(modeBase); !baseOnly.isEmpty())
        return baseOnly;
    throw std::invalid_argument("No valid download address in \"" + modeBase + "\"");
}

} // namespace quarn::updater
