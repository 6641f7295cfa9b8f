/*
 * Checks how the manifest's JSON text becomes a base address and an image entry for production and
 * for development, and how a mode picks one pair and joins it into a download address. The failure
 * tests start from one valid document, change a single part and compare the kind of the first
 * error raised. The later tests read fields from parsed manifests, or fill a manifest by hand to
 * try address shapes without going through the parser.
 */
#include "updater/core/Errors/DecodingError.h"
#include "updater/core/Models/DownloadManifest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarn::updater {
namespace {

using nlohmann::json;

json entry(const std::string& url, const std::string& hash)
{
    return {{"url", url}, {"hash-sha256", hash}, {"version", "26.0.0"}};
}

// The production base ends in a slash and the development base does not, so both ways of joining
// an address are covered by the same document.
json validDocument()
{
    return {
        {"base_url", "https://updates.example/prod/"},
        {"base_url-dev", "https://updates.example/dev"},
        {"updaters-universal",
            {{"quarn_tessel", entry("images/quarn.dmg", "AB12")}, {"quarn_tessel-dev", entry("quarn-dev.dmg", "cd34")}}},
    };
}

// What a parse must fail with: one of the manifest's own messages, another kind
// of decoding error, or the JSON reader's error.
struct ParseFailure {
    std::string name;
    std::string document;
    // Without a message only the error's kind is compared; with one, the description, what() and
    // an empty coding path are checked as well.
    std::optional<std::string> message = std::nullopt;
    // A case that gives only a message gets dataCorrupted. An explicit nullopt means the JSON
    // reader's own error is expected, and a DecodingError then fails the case.
    std::optional<DecodingError::Kind> kind = DecodingError::Kind::dataCorrupted;
};

// Each call changes a fresh copy of the valid document, so no case inherits the damage of another.
std::string with(const std::function<void(json&)>& change)
{
    json document = validDocument();
    change(document);
    return document.dump();
}

TEST(DownloadManifestTest, parseFailuresAreReportedOneAtATime)
{
    using Kind = DecodingError::Kind;
    // A bare string or number must fail as the reader's error, while an array passes the reader
    // and fails at the root check. Within an entry, null for the url is valueNotFound, but null
    // for the entry itself is typeMismatch.
    const std::vector<ParseFailure> failures{
        {"empty body", "", std::nullopt, std::nullopt},
        {"not JSON", "{base_url:", std::nullopt, std::nullopt},
        {"bare string at the top", R"("https://updates.example")", std::nullopt, std::nullopt},
        {"bare number at the top", "42", std::nullopt, std::nullopt},
        {"array at the top", "[]", "Root is not a JSON object"},
        {"empty object", "{}", "Missing 'base_url' at root"},
        {"base_url of the wrong type", with([](json& d) { d["base_url"] = 3; }), "Missing 'base_url' at root"},
        {"base_url in other letter case", with([](json& d) { d["Base_URL"] = d["base_url"]; d.erase("base_url"); }),
            "Missing 'base_url' at root"},
        {"no base_url-dev", with([](json& d) { d.erase("base_url-dev"); }), "Missing 'base_url-dev' at root"},
        {"no updaters-universal", with([](json& d) { d.erase("updaters-universal"); }), "Missing 'updaters-universal' key"},
        {"updaters-universal as an array", with([](json& d) { d["updaters-universal"] = json::array(); }),
            "Missing 'updaters-universal' key"},
        {"both entries missing", with([](json& d) { d["updaters-universal"] = json::object(); }),
            "Missing 'quarn_tessel' entry"},
        {"no development entry", with([](json& d) { d["updaters-universal"].erase("quarn_tessel-dev"); }),
            "Missing 'quarn_tessel-dev' entry"},
        {"broken production entry and no development entry", with([](json& d) {
             // Two faults at once show the order: the production entry is decoded completely
             // before the development entry is looked for, so the missing url is reported and not
             // the missing entry.
             d["updaters-universal"]["quarn_tessel"].erase("url");
             d["updaters-universal"].erase("quarn_tessel-dev");
         }),
            std::nullopt, Kind::keyNotFound},
        {"entry without hash", with([](json& d) { d["updaters-universal"]["quarn_tessel-dev"].erase("hash-sha256"); }),
            std::nullopt, Kind::keyNotFound},
        {"url of the wrong type", with([](json& d) { d["updaters-universal"]["quarn_tessel"]["url"] = 1; }),
            std::nullopt, Kind::typeMismatch},
        {"url null", with([](json& d) { d["updaters-universal"]["quarn_tessel"]["url"] = nullptr; }), std::nullopt,
            Kind::valueNotFound},
        {"version as a number", with([](json& d) { d["updaters-universal"]["quarn_tessel"]["version"] = 3; }),
            std::nullopt, Kind::typeMismatch},
        {"entry as an array", with([](json& d) { d["updaters-universal"]["quarn_tessel"] = json::array(); }),
            std::nullopt, Kind::typeMismatch},
        {"entry as null", with([](json& d) { d["updaters-universal"]["quarn_tessel-dev"] = nullptr; }), std::nullopt,
            Kind::typeMismatch},
    };

    for (const ParseFailure& failure : failures) {
        SCOPED_TRACE(failure.name);
        try {
            DownloadManifest::parse(failure.document);
            ADD_FAILURE() << "parsed";
        } catch (const DecodingError& error) {
            // Must stop here when no kind is set, because the next line dereferences it. ASSERT
            // leaves the whole test, so the remaining cases are then not run.
            ASSERT_TRUE(failure.kind.has_value()) << "expected the JSON reader's error, got: " << error.what();
            EXPECT_EQ(error.kind(), *failure.kind) << error.what();
            if (failure.message) {
                EXPECT_EQ(error.debugDescription(), *failure.message);
                EXPECT_STREQ(error.what(), failure.message->c_str());
                EXPECT_TRUE(error.codingPath().empty());
            }
        } catch (const json::parse_error& error) {
            EXPECT_FALSE(failure.kind.has_value()) << "expected a decoding error, got: " << error.what();
        }
    }
}

TEST(DownloadManifestTest, readsBothEntriesAndIgnoresExtraKeys)
{
    const std::string text = with([](json& d) {
        d["extra"] = true;
        d["updaters-universal"]["other"] = 1;
        d["updaters-universal"]["quarn_tessel"]["size"] = 123;
        // Version is the one optional key: absent here and null in the next line, it reads as
        // "unknown" both times, while a version of another type fails the parse.
        d["updaters-universal"]["quarn_tessel"].erase("version");
        d["updaters-universal"]["quarn_tessel-dev"]["version"] = nullptr;
        // Both entries may name the same image; each still keeps its own hash.
        d["updaters-universal"]["quarn_tessel-dev"]["url"] = "images/quarn.dmg";
    });
    const DownloadManifest manifest = DownloadManifest::parse(text);
    EXPECT_EQ(manifest.baseURL, "https://updates.example/prod/");
    EXPECT_EQ(manifest.devBaseURL, "https://updates.example/dev");
    EXPECT_EQ(manifest.productionDMG.url, "images/quarn.dmg");
    EXPECT_EQ(manifest.productionDMG.sha256Hash, "AB12");
    EXPECT_EQ(manifest.productionDMG.version, "unknown");
    EXPECT_EQ(manifest.devDMG.url, "images/quarn.dmg");
    EXPECT_EQ(manifest.devDMG.sha256Hash, "cd34");
    EXPECT_EQ(manifest.devDMG.version, "unknown");
    EXPECT_EQ(DownloadManifest::parse(validDocument().dump()).productionDMG.version, "26.0.0");
}

// The mode selects base and entry together; taking one from each side would give an address that
// matches neither expectation. Offline mode shares the production pair with online mode.
TEST(DownloadManifestTest, testerModeUsesTheDevelopmentBaseAndEntry)
{
    const DownloadManifest manifest = DownloadManifest::parse(validDocument().dump());
    EXPECT_EQ(manifest.entry(UpdateMode::tester).sha256Hash, "cd34");
    EXPECT_EQ(manifest.entry(UpdateMode::online).sha256Hash, "AB12");
    EXPECT_EQ(manifest.entry(UpdateMode::offline).sha256Hash, "AB12");
    EXPECT_EQ(manifest.downloadURL(UpdateMode::tester).toString().toStdString(), "https://updates.example/dev/quarn-dev.dmg");
    EXPECT_EQ(manifest.downloadURL(UpdateMode::online).toString().toStdString(),
        "https://updates.example/prod/images/quarn.dmg");
    EXPECT_EQ(manifest.downloadURL(UpdateMode::offline), manifest.downloadURL(UpdateMode::online));
}

TEST(DownloadManifestTest, downloadURLJoinsBaseAndEntry)
{
    struct Join {
        std::string base;
        std::string url;
        std::string expected;
    };
    // A slash is added only when the base does not end in one, and a leading slash of the url is
    // kept. So "images" + "/quarn.dmg" becomes "images/" + "/quarn.dmg", with two slashes.
    const std::vector<Join> joins{
        {"https://updates.example/images/", "quarn.dmg", "https://updates.example/images/quarn.dmg"},
        {"https://updates.example/images", "quarn.dmg", "https://updates.example/images/quarn.dmg"},
        {"https://updates.example/images/", "/quarn.dmg", "https://updates.example/images//quarn.dmg"},
        {"https://updates.example/images", "/quarn.dmg", "https://updates.example/images//quarn.dmg"},
        // A url that makes the joined text invalid falls back to the base alone.
        {"https://updates.example/images", "quarn image%%.dmg", "https://updates.example/images"},
    };
    for (const Join& join : joins) {
        SCOPED_TRACE(join.base + " + " + join.url);
        // Filled by hand, since online mode reads just these two fields and the remaining ones may
        // stay empty.
        DownloadManifest manifest;
        manifest.baseURL = join.base;
        manifest.productionDMG.url = join.url;
        EXPECT_EQ(manifest.downloadURL(UpdateMode::online).toString().toStdString(), join.expected);
    }

    // Falling back to the base needs a valid base; when that is broken too, no address is left to
    // return and the call throws.
    DownloadManifest invalid;
    invalid.baseURL = "not a url %%";
    invalid.productionDMG.url = "quarn.dmg";
    EXPECT_THROW(invalid.downloadURL(UpdateMode::online), std::invalid_argument);
}

} // namespace
} // namespace quarn::updater
