/*
 * Assembles complete HTML report pages as strings. Two body builders make stand-alone pages and a
 * third makes the global page, a sidebar whose links load other pages into a frame; buildHTMLPage
 * then wraps a finished body with the head. Plain text is escaped where it is inserted, while
 * body, content and table arguments are taken as ready markup. The inline scripts find elements by
 * id and class and run in page order, so markup, library tags and scripts have to keep their
 * sequence.
 */
#include "core/Services/ReportServices/HTMLReport/HTMLBuilder.h"

#include "core/Services/ReportServices/MarkupEscaping.h"
#include "core/Services/ReportServices/TableProtocols.h"
#include "core/Utils/FileURL.h"

#include <array>

namespace quarn {
namespace {

// The style sheets of the page head, in order, each after its comment.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> headStyleSheets{{
    {"Dark mode", "dark-mode.css"},
    {"Font Awesome", "all.css"},
    {"Google Fonts Roboto", "Roboto.css"},
    {"Bootstrap core CSS", "MDB-Free_4.13.0/css/bootstrap.min.css"},
    {"Material Design Bootstrap - TOGGLE THIS FOR ALTERNATE DESIGN!", "MDB-Free_4.13.0/css/mdb.min.css"},
    {"Your custom styles (optional)", "dashboard.css"},
    {"Your custom styles (optional)", "chats.css"},
    {"MDBootstrap Datatables", "MDB-Free_4.13.0/css/addons/datatables.min.css"},
}};

// The five scripts every body loads, in order, each after its comment.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> bodyScripts{{
    {"jQuery", "MDB-Free_4.13.0/js/jquery.min.js"},
    {"Bootstrap tooltips", "MDB-Free_4.13.0/js/popper.min.js"},
    {"Bootstrap core JavaScript", "MDB-Free_4.13.0/js/bootstrap.js"},
    {"MDB core JavaScript", "MDB-Free_4.13.0/js/mdb.min.js"},
    {"Your custom scripts", "MDB-Free_4.13.0/js/addons/datatables.min.js"},
}};

// Shared by buildBody and buildPluginReportBody, so a change here restyles the header of both.
constexpr std::string_view headerBlockClass =
    "justify-content-start flex-wrap flex-md-nowrap align-items-center pt-0 pb-2 mb-3 mt-0 border-bottom";
// Used for the fixed "Report" heading and for the section headings, which keeps them alike.
constexpr std::string_view sidebarHeadingClass =
    "sidebar-heading justify-content-between align-items-center px-3 mt-4 mb-1 text-muted";

// Replaces elements that carry data-feather with icons. It needs feather.min.js, which
// buildHTMLPage loads in the head, and has to stand after the elements it replaces. In this and
// the other raw strings, a closing parenthesis directly followed by a double quote would end the
// literal early.
constexpr std::string_view featherReplaceScript = R"(
    <script>
      feather.replace()
    </script>)";

// Needs jQuery and the DataTables script, so it has to follow bodyScriptTags. The first list holds
// row counts and the second their labels, with -1 standing for no limit, shown as "All". The
// spinner goes last, once the tables are set up; on a page without one, remove() does nothing.
constexpr std::string_view tableSetupScript = R"(
    <script>
      $(document).ready(function () {
        $('.table').DataTable({
          "aLengthMenu": [[15, 50, 100, -1], [15, 50, 100, "All"]]
        });
        $('.dataTables_length').addClass('bs-select');
        $('#mySpinner').remove();
      });
    </script>)";

// The plugin page's theme follows the reader's choice and the page around it. It
// takes a "darkModeChanged" message only from its parent window and posts only to
// it; a page opened from a file has no origin to name, so "*" stands for it there.
constexpr std::string_view darkModeScript = R"(
    <script>
      (function () {
        var darkSwitch = document.getElementById("darkSwitchIframe");
        if (!darkSwitch) {
          return;
        }
        var framed = window.parent !== window;
        var parentOrigin = window.location.origin && window.location.origin !== "null" ? window.location.origin : "*";

        function showTheme(isDark) {
          if (isDark) {
            document.body.setAttribute("data-theme", "dark");
          } else {
            document.body.removeAttribute("data-theme");
          }
        }

        function applyTheme(isDark) {
          showTheme(isDark);
          try {
            if (isDark) {
              localStorage.setItem("darkSwitch", "dark");
            } else {
              localStorage.removeItem("darkSwitch");
            }
          } catch (error) {
            // without storage the choice lasts as long as the page
          }
        }

        try {
          darkSwitch.checked = localStorage.getItem("darkSwitch") === "dark";
        } catch (error) {
          darkSwitch.checked = false;
        }
        showTheme(darkSwitch.checked);

        darkSwitch.addEventListener("change", function () {
          applyTheme(darkSwitch.checked);
          if (framed) {
            window.parent.postMessage({ type: "darkModeChanged", isDark: darkSwitch.checked }, parentOrigin);
          }
        });

        window.addEventListener("message", function (event) {
          if (!framed || event.source !== window.parent) {
            return;
          }
          var message = event.data;
          if (!message || message.type !== "darkModeChanged") {
            return;
          }
          darkSwitch.checked = message.isDark === true;
          applyTheme(darkSwitch.checked);
        });
      })();
    </script>)";

// Keeps the sidebar's scroll offset across address changes and shows a page in the frame.
constexpr std::string_view navigationScript = R"(
    <script>
      var sidebarScrollOffset = "0";
      document.addEventListener("DOMContentLoaded", function () {
        var sidebar = document.getElementById("sidebar_id");
        sidebarScrollOffset = String(sidebar.scrollTop);
        sidebar.addEventListener("scroll", function () {
          sidebarScrollOffset = String(sidebar.scrollTop);
        });
      });
      document.querySelectorAll("a.nav-link").forEach(function (link) {
        link.addEventListener("click", function (event) {
          event.preventDefault();
          window.location.href = link.getAttribute("href") + "?navpos=" + sidebarScrollOffset;
        });
      });
    </script>)";

// Restores the offset that navigationScript puts in the address: "?navpos=120" scrolls the sidebar
// to 120, and without the parameter parseInt gives NaN and the position stays. The leading line
// break matters, because it ends the feather.replace() statement written before it without a
// semicolon. The text is inserted twice in one page, which var permits; let or const at this level
// would be a redeclaration error.
constexpr std::string_view sidebarRestoreScript = R"(
      var navigationPosition = parseInt(new URLSearchParams(window.location.search).get("navpos"), 10);
      if (!isNaN(navigationPosition)) {
        document.getElementById("sidebar_id").scrollTop = navigationPosition;
      })";

// Has to stay a global function, because the onclick attributes written by sidebarLink call it by
// name. It clears the mark from the sidebar links before setting it on the clicked one, so one
// link at most is active.
constexpr std::string_view loadReportFunction = R"(
      function loadReport(linkElement, file) {
        document.getElementById("reportFrame").src = file;
        document.querySelectorAll("#sidebar_id .nav-link").forEach(function (link) {
          link.classList.remove("active");
        });
        linkElement.classList.add("active");
      })";

// The tags keep the order of bodyScripts, and browsers run such scripts in that order, so jQuery
// is there before the libraries that build on it.
std::string bodyScriptTags(std::string_view stylesDirPath)
{
    std::string tags;
    for (const auto& [comment, file] : bodyScripts) {
        tags += "\n    <!-- ";
        tags += comment;
        tags += " -->\n    <script type=\"text/javascript\" src=\"";
        // The directory and the file name are joined with nothing between them, so stylesDirPath
        // has to end in a slash or be empty: "styles/" gives
        // "styles/MDB-Free_4.13.0/js/jquery.min.js".
        tags += HTMLBuilder::escaped(std::string(stylesDirPath) + std::string(file));
        tags += "\"></script>";
    }
    return tags;
}

// A sidebar link that shows `file` in the frame. The file travels in an attribute
// that the handler reads, never inside script text, and as a relative URL.
std::string sidebarLink(std::string_view file, std::string_view icon, std::string_view label)
{
    // The path is percent-encoded first and escaped second, because the browser undoes them in
    // reverse: it reads the attribute, then resolves the URL. The leading "./" keeps a name such
    // as "a:b.html" from being taken for a URL scheme.
    return "<li class=\"nav-item\"><a class=\"nav-link\" href=\"#\" data-report=\"" +
           HTMLBuilder::escaped("./" + percentEncodedPath(std::string(file))) +
           "\" onclick=\"loadReport(this, this.getAttribute('data-report'))\"><span data-feather=\"" +
           HTMLBuilder::escaped(icon) + "\"></span> " + HTMLBuilder::escapedText(label) + "</a></li>";
}

} // namespace

// The second argument is the character reference for an apostrophe. The result goes into
// double-quoted attributes and into text without line breaks to show.
std::string HTMLBuilder::escaped(std::string_view text)
{
    return markupEscaped(text, "&#39;");
}

// Escapes first and inserts the line breaks afterwards; the other way round, the inserted markup
// would itself be escaped and appear as text.
std::string HTMLBuilder::escapedText(std::string_view text)
{
    const std::string escapedText = escaped(text);
    std::string result;
    result.reserve(escapedText.size());
    for (std::size_t index = 0; index < escapedText.size(); ++index) {
        const char c = escapedText[index];
        if (c == '\r' || c == '\n') {
            result += lineBreak;
            // A carriage return and line feed pair counts as one break, so "a\r\nb" gets one
            // lineBreak and "a\n\nb" gets two. The bound check covers a carriage return at the
            // very end.
            if (c == '\r' && index + 1 < escapedText.size() && escapedText[index + 1] == '\n')
                ++index;
        } else {
            result += c;
        }
    }
    return result;
}

// makeSidebarHTML builds its links from this name, so a plugin page has to be saved under the same
// result or its link leads nowhere.
std::string HTMLBuilder::pluginPageFileName(std::string_view name)
{
    return reportFileName(name) + ".html";
}

// The body has to bring its own body tags and be escaped already, since it is inserted unchanged.
std::string HTMLBuilder::buildHTMLPage(const std::optional<std::string>& title, std::string_view stylesDirPath,
                                       std::string_view body)
{
    std::string page = R"(<!DOCTYPE html>
<html lang="en">
  <head>
    <meta charset="UTF-8">
    <meta name="viewport" content="width=device-width, initial-scale=1, shrink-to-fit=no">
    <meta http-equiv="x-ua-compatible" content="ie=edge">
    <title>)";
    // The default stands in for an absent title; a title that is present but empty stays empty.
    page += escaped(title.value_or("Quarn Vesk Report"));
    page += "</title>";
    for (std::size_t index = 0; index < headStyleSheets.size(); ++index) {
        const auto& [comment, file] = headStyleSheets[index];
        const std::string href = escaped(std::string(stylesDirPath) + std::string(file));
        page += "\n    <!-- ";
        page += comment;
        page += " -->\n    ";
        // The last sheet gets the same two attributes in the other order, which means the same to
        // a browser. With eight sheets this is index 7.
        page += index + 1 < headStyleSheets.size() ? "<link rel=\"stylesheet\" href=\"" + href + "\">"
                                                    : "<link href=\"" + href + "\" rel=\"stylesheet\">";
    }
    page += "\n    <!-- Icons -->\n    <script src=\"";
    // Loaded in the head so that the feather.replace() calls inside the body find the library
    // ready.
    page += escaped(std::string(stylesDirPath) + "feather.min.js");
    page += "\"></script>\n  </head>\n";
    page += body;
    page += "\n</html>\n";
    return page;
}

// Labels and values are plain text and are escaped here; line breaks in a value are kept as
// lineBreak. Rows follow the order of the data, and no data gives a titled card with an empty
// table.
std::string HTMLBuilder::buildTwoCoulumnTable(std::string_view title, const CaseInformation& data)
{
    std::string card = "<div class=\"card bg-white\" style=\"padding: 20px;\">\n  <h2 class=\"card-title\"><b>";
    card += escapedText(title);
    card += "</b></h2>\n  <table class=\"table table-bordered table-hover table-sm\" width=\"70%\">";
    for (const auto& [label, value] : data) {
        card += "\n    <tr><td class=\"pl-3\"><b>";
        card += escapedText(label);
        card += "</b></td><td class=\"pl-3\" style=\"width:65%;\">";
        card += escapedText(value);
        card += "</td></tr>";
    }
    card += "\n  </table>\n</div>\n";
    return card;
}

// Returns an empty string for a missing or empty source, which the body builders test to leave out
// the whole logo line instead of showing a broken image.
std::string HTMLBuilder::imageTag(const std::optional<std::string>& src, std::string_view alt)
{
    if (!src || src->empty())
        return {};
    return "<img src=\"" + escaped(*src) + "\" alt=\"" + escaped(alt) + "\" style=\"height: 100px;\">";
}

// Several paths separated by line feeds appear one below the other, because escapedText turns each
// line feed into a break. An empty list drops the paragraph altogether.
std::string HTMLBuilder::locatedAt(std::string_view name, std::string_view sourcePaths)
{
    if (sourcePaths.empty())
        return {};
    return "<p class=\"lead\">" + escapedText(name) + " located at:<br>" + escapedText(sourcePaths) + "</p><br>";
}

// Title and description are escaped here, but content is inserted as markup, such as the card from
// buildTwoCoulumnTable. The library scripts are loaded without the icon and table setup, so a
// table in this content is not turned into a DataTable.
std::string HTMLBuilder::buildBody(const std::optional<std::string>& logoSrc, std::string_view title,
                                   std::string_view description, std::string_view content,
                                   std::string_view stylesDirPath)
{
    std::string body = "  <body>\n    <main role=\"main\" class=\"ml-sm-auto px-4 pt-4\">\n      <div class=\"";
    body += headerBlockClass;
    body += "\">\n        <!-- Inject LOGO and Name here -->";
    if (const std::string logo = imageTag(logoSrc, "Company logo"); !logo.empty())
        body += "\n        " + logo;
    body += "\n        <h1><b>" + escapedText(title) + "</b></h1>\n        <h5>" + escapedText(description) +
            "</h5>\n      </div>\n";
    body += content;
    body += "\n      <br><br>\n    </main>\n    <!-- End your project here -->";
    body += bodyScriptTags(stylesDirPath);
    body += "\n  </body>";
    return body;
}

// The switch is hidden, not left out, because darkModeScript returns at once when darkSwitchIframe
// is missing, and the page would then ignore theme messages from its parent.
std::string HTMLBuilder::buildPluginReportBody(const std::optional<std::string>& logoSrc, std::string_view name,
                                               std::string_view description, std::string_view sourcePaths,
                                               std::string_view tableContent, std::string_view stylesDirPath)
{
    std::string body = R"(  <body>
    <!-- Dark mode switch for iframe -->
    <div class="custom-control custom-switch" style="position: fixed; top: 10px; right: 10px; z-index: 1000; visibility: hidden;">
      <input type="checkbox" class="custom-control-input" id="darkSwitchIframe">
      <label class="custom-control-label" for="darkSwitchIframe" style="color: inherit;">Dark Mode</label>
    </div>
    <div class="container-fluid">
      <main role="main" class="ml-sm-auto px-4 pt-4">
        <div class=")";
    body += headerBlockClass;
    body += "\">\n          <!-- Inject LOGO and Name here -->";
    if (const std::string logo = imageTag(logoSrc, "Company logo"); !logo.empty())
        body += "\n          " + logo;
    body += "\n          <h3 class=\"display-5\">" + escapedText(name) + "</h3>\n          <h6 class=\"animated fadeIn mb-3\">" +
            escapedText(description) + "</h6>\n        </div>\n";
    // The id has to match the one that tableSetupScript removes, or the spinner would keep turning
    // beside the finished table.
    body += R"(        <div id="mySpinner" class="spinner-border text-info float-right" role="status"><span class="sr-only">Loading...</span></div>
        )";
    body += locatedAt(name, sourcePaths);
    body += "\n        <br>\n";
    body += tableContent;
    body += "\n      </main>\n    </div>";
    // The scripts come after the table because they work on elements already in the page, and the
    // library tags come before the setup script that calls into them.
    body += bodyScriptTags(stylesDirPath);
    body += featherReplaceScript;
    body += tableSetupScript;
    body += "\n    <!-- Dark mode functionality for iframe -->\n    <script src=\"";
    body += escaped(std::string(stylesDirPath) + "dark-mode-switch.js");
    body += "\"></script>";
    // Looks up the switch as soon as it runs, so it has to stand below the checkbox in the page.
    body += darkModeScript;
    body += "\n  </body>";
    return body;
}

// The table class is what tableSetupScript selects. The id is fixed, and ids have to be unique in
// a document, so a page should hold one such table.
std::string HTMLBuilder::buildTable(const TableRenderable& table)
{
    const std::vector<std::string>& headers = table.headers();
    std::string html = R"(<div class="table-responsive">
  <table id="dtBasicExample" class="table table-striped table-bordered table-xsm" cellspacing="0">
    <thead>
      <tr>)";
    for (const std::string& header : headers)
        html += "<th class=\"th-sm\">" + escapedText(header) + "</th>";
    html += "</tr>\n    </thead>\n    <tbody>";
    for (const TableRow& row : table.rows()) {
        html += "\n      <tr>";
        // Cells are fetched by header, not by position, so each row gets exactly as many cells as
        // there are headers. DataTables expects that match.
        for (const std::string& header : headers)
            html += "<td>" + escapedText(row->cellValue(header)) + "</td>";
        html += "</tr>";
    }
    html += "\n    </tbody>\n  </table>\n</div>\n";
    return html;
}

// Sections and items keep the order they are given in, and a section without items still shows its
// heading.
std::string HTMLBuilder::makeSidebarHTML(const HTMLNavSections& sections)
{
    std::string sidebar;
    for (const auto& section : sections) {
        sidebar += "\n                <!-- category start -->\n                <h6 class=\"";
        sidebar += sidebarHeadingClass;
        sidebar += "\">" + escapedText(section->title()) + "</h6>\n                <!-- category end -->";
        for (const auto& item : section->items()) {
            const std::string name = item->name();
            // The one name serves twice: passed through pluginPageFileName as the link target, and
            // unchanged as the label. An item without an icon gets "cpu".
            sidebar += "\n                " + sidebarLink(pluginPageFileName(name), item->icon().value_or("cpu"), name);
        }
    }
    return sidebar;
}

// The page itself does not scroll, since overflow is hidden; the sidebar and the frame do. The
// scripts find these two by the ids sidebar_id and reportFrame, so an id has to be renamed in the
// markup and the scripts together.
std::string HTMLBuilder::buildGlobalReportBody(const HTMLNavSections& sections, const std::optional<std::string>&,
                                               std::string_view stylesDirPath, std::string_view caseInformationPage)
{
    std::string body = R"(  <body style="height:100% !important; margin:0 !important; padding:0 !important; overflow:hidden !important;">
    <div class="container-fluid" style="height:100% !important; margin:0 !important; padding:0 !important;">
      <div class="row">
        <nav class="col-md-2 d-none d-md-block bg-light sidebar m-0 p-0">
          <div class="sidebar-sticky p-0 m-0" id="sidebar_id">
            <ul class="nav flex-column">
              <h6 class=")";
    body += sidebarHeadingClass;
    body += "\">Report</h6>\n                ";
    body += sidebarLink(caseInformationPage, "home", "Case Information");
    body += makeSidebarHTML(sections);
    // This first script runs while the page is still being read, right after the links, so icons
    // and scroll position are set before the libraries at the end of the body load.
    body += "\n              <script>\n                feather.replace()";
    body += sidebarRestoreScript;
    body += R"(
              </script>
            </ul>
            <br><br>
          </div>
        </nav>
        <main role="main" class="col-md-9 ml-sm-auto col-lg-10 pt-0">
          <iframe id="reportFrame" src=")";
    // The frame opens on the case information page, the same file as the first sidebar link, so
    // there is content before a click.
    body += escaped(percentEncodedPath(std::string(caseInformationPage)));
    body += R"(" width="100%" height="800px" frameborder="0" style="border: none;"></iframe>
        </main>
      </div>
    </div>)";
    body += bodyScriptTags(stylesDirPath);
    body += featherReplaceScript;
    body += tableSetupScript;
    // Attaches its click handlers to the links present when it runs, so it has to come after the
    // sidebar.
    body += navigationScript;
    body += "\n    <script>\n      feather.replace()";
    body += sidebarRestoreScript;
    // Defining the function this late is enough, because the onclick attributes look it up at the
    // click and not while the page is read.
    body += loadReportFunction;
    body += "\n    </script>\n  </body>";
    return body;
}

} // namespace quarn
