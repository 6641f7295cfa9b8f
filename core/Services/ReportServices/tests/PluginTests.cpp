/*
 * Checks Plugin and PluginGroup as values and as report data. Two helpers build small plugins, and
 * the tests then change them through their own setters or through the interfaces a report uses.
 * Much of the checking concerns copies: which ones share state with their source, which are cut
 * loose, and which differences equality ignores.
 */
#include "core/Models/Plugin.h"

#include "core/Models/QuarnDropdownListingModelType.h"
#include "core/Models/ResultTable.h"
#include "core/Models/ResultTableRow.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

std::shared_ptr<ResultTable> oneRowTable()
{
    TableRows rows{std::make_shared<ResultTableRow>("1", RowData{{"URL", "a"}})};
    return std::make_shared<ResultTable>(UUID(), "t", std::nullopt, std::vector<std::string>{"URL"}, rows, false,
                                         std::set<std::string>{}, nullptr, 1);
}

Plugin makePlugin(std::string name, bool isSelected = false, std::string status = "", bool isVolatile = false)
{
    return Plugin(UUID(), std::move(name), "About it", {"a/b.plist"}, "globe", std::nullopt, 1, isSelected,
                  std::move(status), "key", oneRowTable(), isVolatile);
}

// The constructor takes selection and status as given, so a plugin built selected keeps its empty
// status. Queuing happens in setIsSelected(true).
TEST(Plugin, SelectionQueuesAfterConstructionOnly)
{
    Plugin plugin = makePlugin("Safari", true, "");
    EXPECT_EQ(plugin.status(), "");
    plugin.setIsSelected(false);
    EXPECT_EQ(plugin.status(), "");
    plugin.setIsSelected(true);
    EXPECT_EQ(plugin.status(), "Queued");
}

// Equality and hash ignore the name, and a copy from makeCopy() still equals its source although
// its volatile flag and source path are reset.
TEST(Plugin, IdentityAndCopies)
{
    Plugin plugin = makePlugin("Safari", false, "", true);
    plugin.setSourcePath("/Users/a/History.db");
    Plugin renamed = plugin;
    renamed.setName("Other");
    EXPECT_EQ(plugin, renamed);
    EXPECT_EQ(std::hash<Plugin>{}(plugin), std::hash<Plugin>{}(renamed));

    const Plugin copy = plugin.makeCopy();
    EXPECT_EQ(copy, plugin);
    EXPECT_FALSE(copy.isVolatile());
    EXPECT_EQ(copy.sourcePath(), "");
    // Selecting row "1" in the copy must not show in the original, so makeCopy() has to duplicate
    // the table, not share its pointer.
    copy.table()->setSelectedRowIDs({"1"});
    EXPECT_TRUE(plugin.table()->selectedRowIDs().empty());

    const Artifact artifact = makePlugin("Mail").toArtifact();
    EXPECT_EQ(artifact.name(), "Mail");
    EXPECT_EQ(artifact.key(), "key");
    // The artifact drops the description and paths, though makePlugin sets both.
    EXPECT_FALSE(artifact.description());
    EXPECT_FALSE(artifact.paths());
}

static_assert(QuarnDropdownListingModelType<Plugin>);

TEST(Plugin, AnswersTheReportProtocols)
{
    Plugin plugin = makePlugin("Safari");
    QuarnReportDataType& data = plugin;
    EXPECT_EQ(data.pluginTitle(), "Safari");
    EXPECT_EQ(data.pluginDescription(), "About it");
    // Compares addresses: a report reads the plugin's own table, not a copy.
    EXPECT_EQ(&data.pluginData(), plugin.table().get());
    EXPECT_FALSE(data.showTimestampsTypes());
    data.setSourcePath("/a");
    EXPECT_EQ(plugin.sourcePath(), "/a");

    HTMLNavItemType& item = plugin;
    item.setIcon("cpu");
    EXPECT_EQ(plugin.icon(), "cpu");
    EXPECT_EQ(listingIcon(plugin), "cpu");
}

TEST(PluginGroup, SectionItemsAreCopies)
{
    PluginGroup group(UUID(), "Browsers", {makePlugin("Safari"), makePlugin("Chrome")}, std::nullopt);
    auto items = group.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->name(), "Chrome");
    // Renaming an item leaves the group's plugin as it was, so edits made through items() don't
    // reach the group.
    items[0]->setName("Renamed");
    EXPECT_EQ(group.plugins()[0].name(), "Safari");
    EXPECT_TRUE(PluginGroup(UUID(), "None", {}, std::nullopt).items().empty());
}

TEST(PluginGroup, SelectingLeavesVolatilePluginsToTheirOwnSwitch)
{
    const PluginGroup group(UUID(), "System", {makePlugin("Memory", true, "Queued", true), makePlugin("Logs")},
                            std::nullopt);
    // With the second argument false, the volatile plugin is not just passed over: it goes from
    // selected and "Queued" to deselected with an empty status.
    const PluginGroup selected = group.selectAll(true, false);
    EXPECT_FALSE(selected.plugins()[0].isSelected());
    EXPECT_EQ(selected.plugins()[0].status(), "");
    EXPECT_TRUE(selected.plugins()[1].isSelected());
    EXPECT_EQ(selected.plugins()[1].status(), "Queued");
    EXPECT_FALSE(selected.isAllSelected());
    EXPECT_TRUE(group.selectAll(true, true).isAllSelected());
    EXPECT_TRUE(group.plugins()[0].isSelected()) << "the receiver is unchanged";
    // An empty group counts as fully selected.
    EXPECT_TRUE(PluginGroup(UUID(), "Empty", {}, std::nullopt).isAllSelected());

    PluginGroup reordered = group;
    std::swap(reordered.plugins()[0], reordered.plugins()[1]);
    // Group equality depends on plugin order, even with the same plugins inside.
    EXPECT_NE(reordered, group);
    EXPECT_EQ(PluginGroup(group), group);
}

} // namespace
} // namespace quarn
