#include "core/Services/ReportServices/PDF/PDFDocument.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Services/ReportServices/PDF/PDFPageLayout.h"
#include "core/Services/ReportServices/PDF/PDFTypography.h"
#include "core/Utils/AtomicFileWriter.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cctype>
#include <exception>
#include <functional>
#include <memory>

namespace quarn::pdf {

namespace {

bool isContent(Container container)
{
    return container == Container::contentLeft || container == Container::contentCenter
           || container == Container::contentRight;
}

std::string joined(const std::vector<std::string>& words, std::string_view separator)
{
    std::string text;
    for (const auto& word : words) {
        if (!text.empty())
            text += separator;
        text += word;
    }
    return text;
}

// Hands cairo's output to a sink; an exception of the sink must not cross cairo's
// C frames, so it is kept and thrown again once cairo has returned.
struct SinkClosure {
    const std::function<void(std::string_view)>& sink;
    std::exception_ptr failure;
};

cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length)
{
    auto& target = *static_cast<SinkClosure*>(closure);
    try {
        target.sink(std::string_view(reinterpret_cast<const char*>(data), length));
        return CAIRO_STATUS_SUCCESS;
    } catch (...) {
        target.failure = std::current_exception();
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

constexpr std::string_view sectionPrefix = "section-";

} // namespace

std::string destinationName(const SectionMark& mark)
{
    return std::string(sectionPrefix) + std::to_string(mark.number) + ":" + percentEncoded(mark.title, "-._~");
}

std::optional<SectionMark> sectionMark(std::string_view name)
{
    if (!name.starts_with(sectionPrefix))
        return std::nullopt;
    name.remove_prefix(sectionPrefix.size());
    const auto colon = name.find(':');
    const auto number = colon == std::string_view::npos ? std::nullopt : parseDecimalInteger(name.substr(0, colon));
    if (!number || !std::isdigit(static_cast<unsigned char>(name.front()))) // no sign
        return std::nullopt;
    return SectionMark{static_cast<std::size_t>(*number), decodedURLPath(name.substr(colon + 1))};
}

Document::Document(PageFormat format, EdgeInsets margins)
    : format_(format)
    , margins_(margins)
{
}

void Document::append(Container container, Item item)
{
    const bool onEveryPage = !isContent(container);
    if (onEveryPage && !std::holds_alternative<StyledText>(item) && !std::holds_alternative<Space>(item)
        && !std::holds_alternative<HorizontalLine>(item))
        throw std::invalid_argument("Header and footer slots hold only text, space and lines.");
    entries_.push_back({container, std::move(item)});
}

void Document::add(Container container, StyledText text)
{
    append(container, std::move(text));
}

void Document::addSpace(Container container, double points)
{
    append(container, Space{points});
}

void Document::addLine(Container container, LineStyle style)
{
    append(container, HorizontalLine{style});
}

void Document::addImage(Container container, ImageItem image)
{
    append(container, std::move(image));
}

void Document::addTable(Container container, Table table)
{
    append(container, std::move(table));
}

void Document::createNewPage()
{
    append(Container::contentLeft, PageBreak{});
}

void Document::markSection(std::string title)
{
    append(Container::contentLeft, Section{std::move(title)});
}

std::size_t Document::pageCount() const
{
    const Typesetter typesetter;
    return PageLayout(*this, typesetter).paginate().size();
}

void Document::write(const std::filesystem::path& file) const
{
    AtomicFileWriter writer(file);
    render([&](std::string_view bytes) { writer.write(bytes); });
    writer.commit();
}

std::string Document::data() const
{
    std::string bytes;
    render([&](std::string_view chunk) { bytes += chunk; });
    return bytes;
}

void Document::render(const std::function<void(std::string_view)>& sink) const
{
    const Typesetter typesetter;
    const PageLayout layout(*this, typesetter);
    const auto pages = layout.paginate();

    SinkClosure closure{sink, nullptr};
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(writeToSink, &closure, format_.size.width, format_.size.height),
        cairo_surface_destroy);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, info.title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, info.author.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_SUBJECT, info.subject.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_KEYWORDS, joined(info.keywords, ", ").c_str());
    {
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
        for (std::size_t page = 0; page < pages.size() && !closure.failure; ++page) {
            layout.drawPage(context.get(), pages[page], page + 1, pages.size());
            cairo_show_page(context.get());
        }
    }
    cairo_surface_finish(surface.get());
    if (closure.failure)
        std::rethrow_exception(closure.failure);
    if (const cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS)
        throw DocumentError(std::string("The PDF document cannot be drawn: ") + cairo_status_to_string(status));
}

} // namespace quarn::pdf
