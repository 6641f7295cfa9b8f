#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class TableRenderable;

// What a report writer reads of one plugin: its title, description, result table
// and where its data came from. Writers only read it, except `sourcePath`, which
// the protocol lets them set.
class QuarnReportDataType {
public:
    virtual ~QuarnReportDataType() = default;

    virtual std::string pluginTitle() const = 0;
    virtual std::optional<std::string> pluginDescription() const = 0;
    virtual const TableRenderable& pluginData() const = 0;
    // Where the plugin's data came from; may hold several lines; empty when unknown.
    virtual std::string sourcePath() const = 0;
    virtual void setSourcePath(std::string sourcePath) = 0;
    // Whether the report carries the legend of timestamp types.
    virtual bool showTimestampsTypes() const = 0;
};

// The plain report input the facade builds for a one-plugin report. The table is
// shared, as a result table is shared by its owners.
struct QuarnReportDataModel final : QuarnReportDataType {
    QuarnReportDataModel(std::string pluginTitle, std::optional<std::string> pluginDescription,
                         std::shared_ptr<const TableRenderable> pluginData, std::string sourcePath,
                         bool showTimestampsTypes);
    QuarnReportDataModel(std::string pluginTitle, std::shared_ptr<const TableRenderable> pluginData,
                         std::string sourcePath, bool showTimestampsTypes);

    std::string pluginTitle() const override { return title; }
    std::optional<std::string> pluginDescription() const override { return description; }
    const TableRenderable& pluginData() const override { return *table; }
    std::string sourcePath() const override { return source; }
    void setSourcePath(std::string sourcePath) override { source = std::move(sourcePath); }
    bool showTimestampsTypes() const override { return timestampsTypes; }

    std::string title;
    std::optional<std::string> description;
    std::shared_ptr<const TableRenderable> table; // never null
    std::string source;
    bool timestampsTypes;
};

// One entry of a global report's sidebar.
class HTMLNavItemType {
public:
    virtual ~HTMLNavItemType() = default;

    virtual std::string name() const = 0;
    virtual void setName(std::string name) = 0;
    // A Feather icon name.
    virtual std::optional<std::string> icon() const = 0;
    virtual void setIcon(std::optional<std::string> icon) = 0;
};

// One titled section of a global report's sidebar. Its items are copies: changing
// one leaves the section unchanged.
class HTMLNavSectionType {
public:
    virtual ~HTMLNavSectionType() = default;

    virtual std::string title() const = 0;
    virtual void setTitle(std::string title) = 0;
    virtual std::vector<std::unique_ptr<HTMLNavItemType>> items() const = 0;
};

// The plugins of a global report, one entry each, and the sidebar's sections, in order.
using QuarnReportDataList = std::vector<std::shared_ptr<const QuarnReportDataType>>;
using HTMLNavSections = std::vector<std::shared_ptr<const HTMLNavSectionType>>;

} // namespace quarn
