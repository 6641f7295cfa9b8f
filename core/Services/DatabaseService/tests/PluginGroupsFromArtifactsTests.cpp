/*
 * Feeds small artifact lists to `toPluginsGroupArray` and checks how they come back as plugin
 * groups: grouping, sort order, group keys, copied fields and tables. The input is built with
 * `artifact`, and `get()` waits for the returned future before anything is compared. `titles` and
 * `names` flatten the groups to strings so that order is checked along with content. The last test
 * calls the mock database service directly and pins down its fixed answers.
 */
#include "core/Models/Plugin.h"
#include "core/Models/ResultTable.h"
#include "core/Services/_Mocks/MockDatabaseService.h"

#include <gtest/gtest.h>

#include <set>

namespace quarn {
namespace {

// Inputs a test may vary. Designated initializers have to follow the declaration order, so moving
// a field breaks the calls that name it.
struct ArtifactFields {
    std::string name;
    std::optional<std::string> category;
    std::optional<std::string> description = std::nullopt;
    std::optional<std::string> parentKey = std::nullopt;
    std::optional<bool> isVolatile = std::nullopt;
    std::optional<std::vector<std::string>> paths = std::nullopt;
};

// Notes and key are derived from the name, so "Safari" gets "notes of Safari" and "key-Safari";
// the field test below expects exactly these strings.
Artifact artifact(ArtifactFields fields)
{
    return Artifact(fields.name, fields.description, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    fields.category, "notes of " + fields.name, fields.paths, std::nullopt, "icon", std::nullopt,
                    std::nullopt, "key-" + fields.name, fields.isVolatile, fields.parentKey);
}

std::vector<std::string> titles(const std::vector<PluginGroup>& groups)
{
    std::vector<std::string> result;
    for (const PluginGroup& group : groups)
        result.push_back(group.title());
    return result;
}

std::vector<std::string> names(const PluginGroup& group)
{
    std::vector<std::string> result;
    for (const Plugin& plugin : group.plugins())
        result.push_back(plugin.name());
    return result;
}

TEST(PluginGroupsFromArtifacts, GroupsByTrimmedCategoryWithOthersLast)
{
    const std::vector<Artifact> artifacts = {
        artifact({.name = "b2", .category = "beta", .parentKey = "beta-key"}),
        artifact({.name = "a1", .category = "Alpha", .parentKey = "alpha-first"}),
        artifact({.name = "loose", .category = std::nullopt}),
        artifact({.name = "g1", .category = "  gamma \n", .parentKey = "untrimmed"}),
        artifact({.name = "other", .category = "Others"}),
        artifact({.name = "b1", .category = "beta"}),
        artifact({.name = "a0", .category = "Alpha", .parentKey = "alpha-second"}),
        artifact({.name = "A1", .category = "Alpha"}),
    };
    const std::vector<PluginGroup> groups = toPluginsGroupArray(artifacts, false).get();

    ASSERT_EQ(titles(groups), (std::vector<std::string>{"Alpha", "beta", "gamma", "Others"}));
    // Names compare without regard to case: "a1" and "A1" tie, whereas byte order would put "A1"
    // first.
    EXPECT_EQ(names(groups[0]), (std::vector<std::string>{"a0", "a1", "A1"})); // equal names keep input order
    EXPECT_EQ(names(groups[1]), (std::vector<std::string>{"b1", "b2"}));
    // An artifact without a category lands in the same group as one whose category is literally
    // "Others".
    EXPECT_EQ(names(groups[3]), (std::vector<std::string>{"loose", "other"}));
    // The key comes from the first artifact whose untrimmed category is the title.
    EXPECT_EQ(groups[0].key(), "alpha-first");
    // First means input order, not sorted order: "b1" leads the sorted group but has no parent
    // key, while "b2" came earlier in the input and supplies "beta-key".
    EXPECT_EQ(groups[1].key(), "beta-key");
    // "g1" does have a parent key, but its raw category "  gamma \n" differs from the title
    // "gamma", so the key is not picked up.
    EXPECT_EQ(groups[2].key(), std::nullopt);
    EXPECT_EQ(groups[3].key(), std::nullopt);
}

TEST(PluginGroupsFromArtifacts, PluginsCarryTheArtifactFieldsAndTablesOfTheirOwn)
{
    const std::vector<Artifact> artifacts = {
        artifact({.name = "Safari", .category = "Web", .description = "History", .isVolatile = true,
                  .paths = std::vector<std::string>{"~/Library/Safari/History.db"}}),
        artifact({.name = "Chrome", .category = "Web", .description = ""}),
    };
    const std::vector<PluginGroup> groups = toPluginsGroupArray(artifacts, false).get();
    ASSERT_EQ(groups.size(), 1U);
    // Sorting by name puts Chrome at index 0 although Safari came first in the input. Both
    // references point into `groups`, which must outlive them.
    const Plugin& chrome = groups[0].plugins()[0];
    const Plugin& safari = groups[0].plugins()[1];

    EXPECT_EQ(safari.description(), "History");
    EXPECT_EQ(safari.paths(), std::vector<std::string>{"~/Library/Safari/History.db"});
    EXPECT_EQ(safari.icon(), "icon");
    EXPECT_EQ(safari.notes(), "notes of Safari");
    EXPECT_EQ(safari.key(), "key-Safari");
    EXPECT_TRUE(safari.isVolatile());
    EXPECT_FALSE(safari.isSelected());
    EXPECT_EQ(safari.status(), "");
    // An empty description is turned into no description; missing paths become an empty list and a
    // missing volatile flag becomes false.
    EXPECT_EQ(chrome.description(), std::nullopt);
    EXPECT_TRUE(chrome.paths().empty());
    EXPECT_FALSE(chrome.isVolatile());

    for (const Plugin& plugin : groups[0].plugins()) {
        ASSERT_NE(plugin.table(), nullptr);
        EXPECT_TRUE(plugin.table()->rows().empty());
        EXPECT_TRUE(plugin.table()->headers().empty());
        EXPECT_NE(std::dynamic_pointer_cast<MockDatabaseService>(plugin.table()->dbService()), nullptr);
    }
    // Pointers are compared here: two plugins of one group share neither a table nor a database
    // service.
    EXPECT_NE(chrome.table(), safari.table());
    EXPECT_NE(chrome.table()->dbService(), safari.table()->dbService());
}

TEST(PluginGroupsFromArtifacts, MobileParserDescriptionsGainTheVersionNote)
{
    const std::vector<Artifact> artifacts = {artifact({.name = "SMS", .category = "Messages", .description = "Texts"}),
                                             artifact({.name = "Mail", .category = "Messages", .description = ""})};
    const std::vector<PluginGroup> groups = toPluginsGroupArray(artifacts, true).get();
    ASSERT_EQ(groups.size(), 1U);
    // "Mail" sorts before "SMS". Its empty description stays absent even with the flag set, so the
    // note is appended only to existing text.
    EXPECT_EQ(groups[0].plugins()[0].description(), std::nullopt);
    EXPECT_EQ(groups[0].plugins()[1].description(), "Texts\n(ILEAPP version: 2.2.0)");
}

TEST(PluginGroupsFromArtifacts, EmptyInputOrStoppedCallGivesNoGroups)
{
    EXPECT_TRUE(toPluginsGroupArray({}, false).get().empty());
    std::stop_source stop;
    // The stop is requested before the call, so the token is already stopped on arrival. The
    // future still yields a value, an empty list, where this input would otherwise form a group
    // "c".
    stop.request_stop();
    EXPECT_TRUE(toPluginsGroupArray({artifact({.name = "x", .category = "c"})}, false, stop.get_token()).get().empty());
}

TEST(MockDatabaseService, AnswersWithNeutralResults)
{
    MockDatabaseService service;
    const SQLiteTableData loaded = service.loadSQLiteTableData("/nowhere.sqlite", std::nullopt).get();
    EXPECT_TRUE(loaded.headers.empty());
    // The neutral table is one row without cells, not zero rows. The assertion also guards the
    // `rows[0]` access that follows.
    ASSERT_EQ(loaded.rows.size(), 1U);
    EXPECT_TRUE(loaded.rows[0].empty());
    const std::optional<DatabaseRow> row = service.fetchRowByPrimaryKey(std::nullopt, std::nullopt, "id", SQLiteValue("1"));
    // The answer is a present but empty row, which callers can tell apart from `std::nullopt`.
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(row->empty());
    EXPECT_FALSE(service.insertRows("/nowhere.sqlite", "t", {"a"}, {}, FixedColumnOptions{}, false).get());
    EXPECT_FALSE(service.deleteRows("/nowhere.sqlite", "t", std::nullopt).get());
    EXPECT_NO_THROW(service.updateColumnValueForRows(std::nullopt, "Bookmarked", SQLiteValue(std::int64_t{1}), "id", {}));
    EXPECT_EQ(service.rowCount("/nowhere.sqlite"), 0);
    EXPECT_TRUE(service.searchRows({{"/nowhere.sqlite", "t"}}, "x").get().empty());
}

} // namespace
} // namespace quarn
