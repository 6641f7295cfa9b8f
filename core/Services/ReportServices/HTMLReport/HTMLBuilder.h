#pragma once

#include "core/Services/ReportServices/QuarnReportDataType.h"
#include "core/Services/ReportServices/QuarnReportServiceType.h"

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

class TableRenderable;

// The page templates of the HTML reports. Every text passed in is data (evidence
// written by whoever owned the device) and is written HTML-escaped, line breaks
// as "<br>"; only `body`, `content` and `tableContent`, which these templates made,
// are inserted as they are. `stylesDirPath` is the styles folder's location as a
// URL prefix ending in "/".
class HTMLBuilder {
public:
    HTMLBuilder() = delete;

    // Put by the writer after each two-column table.
    static constexpr std::string_view lineBreak = "<br>";

    // The whole page: head with the styles' links, then `body`. Without a title the
    // head's title is "Quarn Vesk Report". The head's title is text only, so its
    // line breaks stay as they are (a browser shows them as blanks in the window title).
    static std::string buildHTMLPage(const std::optional<std::string>& title, std::string_view stylesDirPath,
                                     std::string_view body);
    // A card holding a (label, value) table.
    static std::string buildTwoCoulumnTable(std::string_view title, const CaseInformation& data);
    // The body of a case information page (also a global report's "Home.html").
    static std::string buildBody(const std::optional<std::string>& logoSrc, std::string_view title,
                                 std::string_view description, std::string_view content,
                                 std::string_view stylesDirPath);
    // The body of one plugin's page, with its data table made interactive.
    static std::string buildPluginReportBody(const std::optional<std::string>& logoSrc, std::string_view name,
                                             std::string_view description, std::string_view sourcePaths,
                                             std::string_view tableContent, std::string_view stylesDirPath);
    // The data table: one column per header, one row per table row.
    static std::string buildTable(const TableRenderable& table);
    // The frame page of a global report: a sidebar of the sections' plugins beside
    // a frame showing `caseInformationPage` (a file name of the report folder)
    // first, which the sidebar's "Case Information" entry opens. `logoSrc` is not shown.
    static std::string buildGlobalReportBody(const HTMLNavSections& sections, const std::optional<std::string>& logoSrc,
                                             std::string_view stylesDirPath, std::string_view caseInformationPage);

    // The page a sidebar entry opens: the name as a file name of the report folder,
    // with the extension "html".
    static std::string pluginPageFileName(std::string_view name);

    // "&", "<", ">", '"' and "'" as character references: safe as element text and
    // as a quoted attribute value.
    static std::string escaped(std::string_view text);
    // Escaped, then each line break ("\r\n", "\n" or "\r") written as "<br>".
    static std::string escapedText(std::string_view text);

private:
    static std::string imageTag(const std::optional<std::string>& src, std::string_view alt);
    static std::string locatedAt(std::string_view name, std::string_view sourcePaths);
    static std::string makeSidebarHTML(const HTMLNavSections& sections);
};

} // namespace quarn
