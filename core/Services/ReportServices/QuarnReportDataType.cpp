/*
 * Builds the plain data object handed to a report writer for one plugin, moving its strings and
 * table pointer into place; the constructor without a description forwards to the full one, so
 * both pass through the same table check.
 */
#include "core/Services/ReportServices/QuarnReportDataType.h"

#include <cassert>
#include <utility>

namespace quarn {

QuarnReportDataModel::QuarnReportDataModel(std::string pluginTitle, std::optional<std::string> pluginDescription,
                                           std::shared_ptr<const TableRenderable> pluginData,
                                           std::string sourcePath, bool showTimestampsTypes)
    : title(std::move(pluginTitle))
    , description(std::move(pluginDescription))
    , table(std::move(pluginData))
    , source(std::move(sourcePath))
    , timestampsTypes(showTimestampsTypes)
{
    // pluginData() dereferences this pointer with no check of its own.
    assert(table);
}

QuarnReportDataModel::QuarnReportDataModel(std::string pluginTitle, std::shared_ptr<const TableRenderable> pluginData,
                                           std::string sourcePath, bool showTimestampsTypes)
    : QuarnReportDataModel(std::move(pluginTitle), std::nullopt, std::move(pluginData), std::move(sourcePath),
                           showTimestampsTypes)
{
}

} // namespace quarn
