/*
 * Turns a flat list of artifacts into groups of plugins, one per category, and gives plugins and
 * groups their selection, copying, equality and hashing. toPluginsGroupArray splits the list by
 * category, builds every group on a task of its own through groupOf and pluginOf, and joins them
 * in category order. Plugins start unselected with an empty table; setIsSelected and selectAll
 * then keep flag and status in step. Ordinary copies, those from items() and selectAll included,
 * share their tables, and only makeCopy separates them.
 */
#include "core/Models/Plugin.h"

#include "core/Extensions/CollectionExtensions.h"
#include "core/Models/ResultTable.h"
#include "core/Services/_Mocks/MockDatabaseService.h"
#include "core/Utils/IcuSupport.h"

#include <algorithm>

namespace quarn {

Plugin::Plugin(UUID id, std::string name, std::optional<std::string> description, std::vector<std::string> paths,
               std::optional<std::string> icon, std::optional<std::string> notes, std::int64_t sqliteRecordCount,
               bool isSelected, std::string status, std::optional<std::string> key, std::shared_ptr<ResultTable> table,
               bool isVolatile)
    : id_(id)
    , name_(std::move(name))
    , description_(std::move(description))
    , paths_(std::move(paths))
    , icon_(std::move(icon))
    , notes_(std::move(notes))
    , sqliteRecordCount_(sqliteRecordCount)
    , isSelected_(isSelected)
    , status_(std::move(status))
    , key_(std::move(key))
    , table_(std::move(table))
    , isVolatile_(isVolatile)
{
}

void Plugin::setIsSelected(bool isSelected)
{
    isSelected_ = isSelected;
    // Overwrites whatever setStatus left, even when the flag does not change: selecting a selected
    // plugin again puts it back to "Queued".
    status_ = isSelected ? "Queued" : "";
}

// Needs a table to be set; the reference lasts only as long as that table, so setTable may end it.
const TableRenderable& Plugin::pluginData() const { return *table_; }

Artifact Plugin::toArtifact() const
{
    // Arguments go by position: the key is the fourteenth of sixteen.
    return Artifact(name_, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, key_,
                    std::nullopt, std::nullopt);
}

Plugin Plugin::makeCopy() const
{
    // Copying the table may block until bookmark changes still in flight have been made. The copy
    // keeps the id, so it compares equal to its source.
    return Plugin(id_, name_, description_, paths_, icon_, notes_, sqliteRecordCount_, isSelected_, status_, key_,
                  table_->makeCopy(), false);
}

PluginGroup::PluginGroup(UUID id, std::string title, std::vector<Plugin> plugins, std::optional<std::string> key)
    : id_(id), title_(std::move(title)), plugins_(std::move(plugins)), key_(std::move(key))
{
}

std::vector<std::unique_ptr<HTMLNavItemType>> PluginGroup::items() const
{
    std::vector<std::unique_ptr<HTMLNavItemType>> items;
    items.reserve(plugins_.size());
    for (const Plugin& plugin : plugins_)
        items.push_back(std::make_unique<Plugin>(plugin));
    return items;
}

bool PluginGroup::isAllSelected() const
{
    return std::all_of(plugins_.begin(), plugins_.end(), [](const Plugin& plugin) { return plugin.isSelected(); });
}

PluginGroup PluginGroup::selectAll(bool select, bool updateVolatile) const
{
    PluginGroup group = *this;
    // With `select` true and `updateVolatile` false, a volatile plugin gets false: one selected
    // before is deselected and loses its status.
    for (Plugin& plugin : group.plugins_)
        plugin.setIsSelected(plugin.isVolatile() ? select && updateVolatile : select);
    return group;
}

bool operator==(const PluginGroup& lhs, const PluginGroup& rhs)
{
    // Plugins compare by id alone, so a group equals its selectAll() result although the
    // selections differ.
    return lhs.id_ == rhs.id_ && lhs.title_ == rhs.title_ && lhs.plugins_ == rhs.plugins_ && lhs.key_ == rhs.key_;
}

namespace {

Plugin pluginOf(const Artifact& artifact, bool isForILeapp)
{
    std::optional<std::string> description;
    // An empty description counts as none, so the version line never stands alone.
    if (artifact.description() && !artifact.description()->empty())
        description = isForILeapp ? *artifact.description() + "\n(ILEAPP version: 2.2.0)" : *artifact.description();
    // pluginData() dereferences the table, so even a plugin with nothing collected needs one, and
    // each gets its own.
    auto table = std::make_shared<ResultTable>(UUID(), "", std::nullopt, std::vector<std::string>{}, TableRows{},
                                               false, std::nullopt, std::make_shared<MockDatabaseService>(), 0);
    return Plugin(UUID(), artifact.name(), std::move(description), artifact.paths().value_or(std::vector<std::string>{}),
                  artifact.artifactIcon(), artifact.notes(), 0, false, "", artifact.key(), std::move(table),
                  artifact.isVolatile().value_or(false));
}

PluginGroup groupOf(const ArtifactGroup& category, const std::vector<Artifact>& allArtifacts, bool isForILeapp)
{
    std::vector<Plugin> plugins;
    plugins.reserve(category.artifacts.size());
    for (const Artifact& artifact : category.artifacts)
        plugins.push_back(pluginOf(artifact, isForILeapp));
    const icu_support::CaseInsensitiveCollation collation;
    std::ranges::stable_sort(plugins, [&collation](const Plugin& left, const Plugin& right) {
        return collation.less(left.name(), right.name());
    });

    // The first artifact of the category in the full list decides: if it has no parent key, the
    // group has none, and later ones are not tried.
    const auto keyed = std::ranges::find_if(
        allArtifacts, [&](const Artifact& artifact) { return artifact.category() == category.category; });
    std::optional<std::string> key = keyed == allArtifacts.end() ? std::nullopt : keyed->parentKey();
    return PluginGroup(UUID(), category.category, std::move(plugins), std::move(key));
}

} // namespace

std::future<std::vector<PluginGroup>> toPluginsGroupArray(std::vector<Artifact> artifacts, bool isForILeapp,
                                                          std::stop_token stopToken)
{
    // The token is read only here; work once started runs to its end.
    if (stopToken.stop_requested()) {
        std::promise<std::vector<PluginGroup>> none;
        none.set_value({});
        return none.get_future();
    }
    return std::async(std::launch::async, [artifacts = std::move(artifacts), isForILeapp] {
        const std::vector<ArtifactGroup> categories = groupedByCategory(artifacts);
        // The tasks refer to `categories` and `artifacts`. Declared after both, these futures are
        // destroyed first, and each waits for its task, so the references hold even when an
        // exception leaves early.
        std::vector<std::future<PluginGroup>> building;
        building.reserve(categories.size());
        for (const ArtifactGroup& category : categories)
            building.push_back(std::async(std::launch::async, [&category, &artifacts, isForILeapp] {
                return groupOf(category, artifacts, isForILeapp);
            }));
        // Collected in category order, which is the order of the result.
        std::vector<PluginGroup> groups;
        groups.reserve(building.size());
        for (auto& group : building)
            groups.push_back(group.get());
        return groups;
    });
}

} // namespace quarn

std::size_t std::hash<quarn::Plugin>::operator()(const quarn::Plugin& plugin) const noexcept
{
    // Hashes the id alone, as equality does, so renaming or selecting a plugin keeps its hash.
    return std::hash<std::string>{}(plugin.id().uuidString());
}

std::size_t std::hash<quarn::PluginGroup>::operator()(const quarn::PluginGroup& group) const noexcept
{
    // Covers the same four fields as operator==, so equal groups hash alike; changing the title,
    // key or plugins of a group held in a hashed container would misplace it.
    std::size_t seed = std::hash<std::string>{}(group.id().uuidString());
    quarn::hashCombine(seed, std::hash<std::string>{}(group.title()));
    for (const quarn::Plugin& plugin : group.plugins())
        quarn::hashCombine(seed, std::hash<quarn::Plugin>{}(plugin));
    quarn::hashCombine(seed, group.key() ? std::hash<std::string>{}(*group.key()) : 0);
    return seed;
}
