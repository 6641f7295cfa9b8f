#pragma once

#include "core/Models/Artifact.h"
#include "core/Models/UUID.h"
#include "core/Services/ReportServices/QuarnReportDataType.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class ResultTable;

// One collectable artifact as a case shows it, with the result table of what was
// collected for it. A value: copies share the table until makeCopy(). Reports read
// it as their input, the HTML sidebar as an entry, and the kit's dropdowns list it
// (a QuarnDropdownListingModelType by its id, title and icon).
class Plugin final : public QuarnReportDataType, public HTMLNavItemType {
public:
    // `isSelected` and `status` are stored as given; `sourcePath` starts empty.
    Plugin(UUID id, std::string name, std::optional<std::string> description, std::vector<std::string> paths,
           std::optional<std::string> icon, std::optional<std::string> notes, std::int64_t sqliteRecordCount,
           bool isSelected, std::string status, std::optional<std::string> key, std::shared_ptr<ResultTable> table,
           bool isVolatile);

    const UUID& id() const { return id_; }
    std::string name() const override { return name_; }
    void setName(std::string name) override { name_ = std::move(name); }
    const std::optional<std::string>& description() const { return description_; }
    void setDescription(std::optional<std::string> description) { description_ = std::move(description); }
    const std::vector<std::string>& paths() const { return paths_; }
    void setPaths(std::vector<std::string> paths) { paths_ = std::move(paths); }
    std::optional<std::string> icon() const override { return icon_; }
    void setIcon(std::optional<std::string> icon) override { icon_ = std::move(icon); }
    const std::optional<std::string>& notes() const { return notes_; }
    void setNotes(std::optional<std::string> notes) { notes_ = std::move(notes); }
    std::int64_t sqliteRecordCount() const { return sqliteRecordCount_; }
    void setSqliteRecordCount(std::int64_t count) { sqliteRecordCount_ = count; }
    bool isSelected() const { return isSelected_; }
    // Also queues the plugin ("Queued") or takes it off the queue ("").
    void setIsSelected(bool isSelected);
    const std::string& status() const { return status_; }
    void setStatus(std::string status) { status_ = std::move(status); }
    const std::optional<std::string>& key() const { return key_; }
    void setKey(std::optional<std::string> key) { key_ = std::move(key); }
    const std::shared_ptr<ResultTable>& table() const { return table_; }
    void setTable(std::shared_ptr<ResultTable> table) { table_ = std::move(table); }
    bool isVolatile() const { return isVolatile_; }
    void setIsVolatile(bool isVolatile) { isVolatile_ = isVolatile; }
    bool isNotVolatile() const { return !isVolatile_; }
    const std::string& title() const { return name_; }

    // As report input: the name, description and table; never the timestamp legend.
    std::string pluginTitle() const override { return name_; }
    std::optional<std::string> pluginDescription() const override { return description_; }
    const TableRenderable& pluginData() const override;
    std::string sourcePath() const override { return sourcePath_; }
    void setSourcePath(std::string sourcePath) override { sourcePath_ = std::move(sourcePath); }
    bool showTimestampsTypes() const override { return false; }

    // An artifact with the plugin's name and key alone.
    Artifact toArtifact() const;
    // The same id and fields with a copy of the table; not volatile, no source path.
    Plugin makeCopy() const;

    // Plugins are the same plugin when their ids are.
    friend bool operator==(const Plugin& lhs, const Plugin& rhs) { return lhs.id_ == rhs.id_; }

private:
    UUID id_;
    std::string name_;
    std::optional<std::string> description_;
    std::vector<std::string> paths_;
    std::optional<std::string> icon_;
    std::optional<std::string> notes_;
    std::int64_t sqliteRecordCount_;
    bool isSelected_;
    std::string status_;
    std::optional<std::string> key_;
    std::shared_ptr<ResultTable> table_;
    bool isVolatile_;
    std::string sourcePath_;
};

// The plugins of one artifact category; a section of the HTML sidebar.
class PluginGroup final : public HTMLNavSectionType {
public:
    PluginGroup(UUID id, std::string title, std::vector<Plugin> plugins, std::optional<std::string> key);

    const UUID& id() const { return id_; }
    std::string title() const override { return title_; }
    void setTitle(std::string title) override { title_ = std::move(title); }
    const std::vector<Plugin>& plugins() const { return plugins_; }
    std::vector<Plugin>& plugins() { return plugins_; }
    const std::optional<std::string>& key() const { return key_; }
    void setKey(std::optional<std::string> key) { key_ = std::move(key); }

    // Copies of the plugins, in order.
    std::vector<std::unique_ptr<HTMLNavItemType>> items() const override;

    // True when every plugin is selected (also with none).
    bool isAllSelected() const;
    // A copy with every plugin selected or not; a volatile plugin is selected only
    // when `updateVolatile` is true too.
    PluginGroup selectAll(bool select, bool updateVolatile) const;

    // Same id, title and key, and the same plugins (by id) in the same order.
    friend bool operator==(const PluginGroup& lhs, const PluginGroup& rhs);

private:
    UUID id_;
    std::string title_;
    std::vector<Plugin> plugins_;
    std::optional<std::string> key_;
};

} // namespace quarn

template <>
struct std::hash<quarn::Plugin> {
    std::size_t operator()(const quarn::Plugin& plugin) const noexcept;
};

template <>
struct std::hash<quarn::PluginGroup> {
    std::size_t operator()(const quarn::PluginGroup& group) const noexcept;
};
