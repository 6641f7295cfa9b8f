#include "core/Services/ReportServices/PDF/PDFDocument.h"

#include "core/Services/ReportServices/PDF/PDFPageLayout.h"
#include "core/Services/ReportServices/PDF/PDFTypography.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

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

// A new file beside `file` that no one else can have opened; removed again by
// the destructor unless it was renamed into place.
class SiblingTemporaryFile {
public:
    explicit SiblingTemporaryFile(const std::filesystem::path& file)
    {
        std::string pattern = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
        const int descriptor = mkstemp(pattern.data());
        if (descriptor < 0)
            throw DocumentError("The PDF file cannot be created in " + file.parent_path().string() + ": "
                                + std::strerror(errno));
        path_ = pattern;
        fchmod(descriptor, 0644); // a report, not a secret: readable as any other file of the folder
        stream_ = fdopen(descriptor, "wb");
        if (stream_ == nullptr) {
            close(descriptor);
            std::filesystem::remove(path_);
            throw DocumentError("The PDF file cannot be opened for writing.");
        }
    }
    ~SiblingTemporaryFile()
    {
        if (stream_ != nullptr)
            std::fclose(stream_);
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }
    SiblingTemporaryFile(const SiblingTemporaryFile&) = delete;
    SiblingTemporaryFile& operator=(const SiblingTemporaryFile&) = delete;

    std::FILE* stream() const { return stream_; }

    void closeAndRename(const std::filesystem::path& file)
    {
        const bool written = std::fflush(stream_) == 0 && fsync(fileno(stream_)) == 0;
        const bool closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
        if (!written || !closed)
            throw DocumentError("The PDF file cannot be written: " + std::string(std::strerror(errno)));
        std::error_code error;
        std::filesystem::rename(path_, file, error);
        if (error)
            throw DocumentError("The PDF file cannot be moved into place: " + error.message());
        path_.clear();
    }

private:
    std::filesystem::path path_;
    std::FILE* stream_ = nullptr;
};

cairo_status_t writeToStream(void* closure, const unsigned char* data, unsigned int length)
{
    return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                                    : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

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

std::size_t Document::pageCount() const
{
    const Typesetter typesetter;
    return PageLayout(*this, typesetter).paginate().size();
}

void Document::write(const std::filesystem::path& file) const
{
    const Typesetter typesetter;
    const PageLayout layout(*this, typesetter);
    const auto pages = layout.paginate();

    SiblingTemporaryFile temporary(file);
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(writeToStream, temporary.stream(), format_.size.width,
                                            format_.size.height),
        cairo_surface_destroy);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, info.title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, info.author.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_SUBJECT, info.subject.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_KEYWORDS, joined(info.keywords, ", ").c_str());
    {
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
        for (std::size_t page = 0; page < pages.size(); ++page) {
            layout.drawPage(context.get(), pages[page], page + 1, pages.size());
            cairo_show_page(context.get());
        }
    }
    cairo_surface_finish(surface.get());
    if (const cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS)
        throw DocumentError(std::string("The PDF file cannot be written: ") + cairo_status_to_string(status));
    temporary.closeAndRename(file);
}

} // namespace quarn::pdf
