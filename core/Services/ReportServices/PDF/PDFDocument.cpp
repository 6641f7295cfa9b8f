/*
 * Collects a document's items and turns them into PDF bytes through cairo. The add methods funnel
 * into append, which checks the slot and stores an entry; nothing is laid out until a page count,
 * a file or the bytes are asked for. Rendering paginates, has worker threads shape batches of
 * pages, and draws them in order on the calling thread, while the bytes leave through a sink that
 * leads to a file or a string. No layout is kept between calls, so each one paginates anew.
 */
#include "core/Services/ReportServices/PDF/PDFDocument.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Services/ReportServices/PDF/PDFPageLayout.h"
#include "core/Services/ReportServices/PDF/PDFTypography.h"
#include "core/Utils/AtomicFileWriter.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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
        // Tests the text so far, not the position: an empty first word adds no separator, so "",
        // "a" gives "a", while "a", "", "b" gives "a, , b" with ", ".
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
        // The error status makes cairo's surface fail as well, so render looks at this exception
        // before cairo's status; the caller then gets the sink's own error, not a DocumentError.
        target.failure = std::current_exception();
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

constexpr std::string_view sectionPrefix = "section-";

std::string pdfText(std::string_view text)
{
    std::string result;
    appendPDFText(result, text);
    return result;
}

// Cairo ignores what is drawn once its context or surface has failed: drawing
// stops at the first failure, rather than give a document with pages left out.
void throwIfFailed(cairo_status_t status)
{
    if (status != CAIRO_STATUS_SUCCESS)
        throw DocumentError(std::string("The PDF document cannot be drawn: ") + cairo_status_to_string(status));
}

// A run of pages shaped on one thread, with the typesetter that shaped them.
struct ShapedBatch {
    std::unique_ptr<Typesetter> typesetter;
    std::vector<ShapedPage> pages;
};

constexpr std::size_t pagesPerBatch = 8;

// Threads that shape the text of batches of pages ahead of the one thread that
// draws them in page order: at most `lookahead` batches wait to be drawn. A
// batch's typesetter goes with it and comes back to the pool once it is drawn,
// so no typesetter, nor the text it shaped, is used by two threads at once.
class BatchShaper {
public:
    // Keeps references to the layout and the pages, so both must outlive the shaper. The batch
    // count rounds up: 20 pages make (20 + 7) / 8 = 3 batches, and then at most 3 workers start,
    // however many threads are offered. Without pages there are no batches and no workers.
    BatchShaper(const PageLayout& layout, const std::vector<PagePlan>& pages, std::size_t threads)
        : layout_(layout)
        , pages_(pages)
        , batches_((pages.size() + pagesPerBatch - 1) / pagesPerBatch)
        , lookahead_(threads + 1)
    {
        for (std::size_t thread = 0; thread < std::min(threads, batches_.size()); ++thread)
            workers_.emplace_back([this] { work(); });
    }

    ~BatchShaper()
    {
        {
            const std::lock_guard lock(mutex_);
            // Workers wait on the condition variable, which knows nothing of a jthread's stop
            // request, so this flag is what wakes them to leave. A worker in the middle of a batch
            // finishes it first, and the destructor waits for that when the threads are joined.
            stopped_ = true;
        }
        changed_.notify_all();
    }

    std::size_t batchCount() const { return batches_.size(); }

    // The batch, once shaped; throws what shaping it threw.
    ShapedBatch take(std::size_t batch)
    {
        // Blocks until the batch is there. Each batch can be taken once: its slot is emptied, so a
        // second call for it would wait for good unless a worker fails. A failure of any batch is
        // thrown here even if the requested one is ready.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return batches_[batch].has_value() || failure_; });
        if (failure_)
            std::rethrow_exception(failure_);
        ShapedBatch shaped = std::move(*batches_[batch]);
        batches_[batch].reset();
        return shaped;
    }

    // The batch has been drawn.
    void drawn(ShapedBatch batch)
    {
        // The pages go before their typesetter returns to the pool, since another worker may start
        // using it as soon as the lock is released.
        batch.pages.clear();
        {
            const std::lock_guard lock(mutex_);
            freeTypesetters_.push_back(std::move(batch.typesetter));
            ++drawnBatches_;
        }
        changed_.notify_all();
    }

private:
    void work()
    {
        try {
            while (true) {
                std::unique_ptr<Typesetter> typesetter;
                std::size_t batch = 0;
                {
                    std::unique_lock lock(mutex_);
                    // With a lookahead of 4, batches 0 to 3 may start before anything is drawn,
                    // and batch 4 waits until one has been. As every claimed batch holds one
                    // typesetter, this also bounds the typesetters made to the lookahead.
                    changed_.wait(lock, [&] {
                        return stopped_ || failure_ || nextBatch_ >= batches_.size()
                               || nextBatch_ < drawnBatches_ + lookahead_;
                    });
                    if (stopped_ || failure_ || nextBatch_ >= batches_.size())
                        return;
                    // Claimed under the lock, so no two workers get the same batch; the slow
                    // shaping below runs without it.
                    batch = nextBatch_++;
                    if (!freeTypesetters_.empty()) {
                        typesetter = std::move(freeTypesetters_.back());
                        freeTypesetters_.pop_back();
                    }
                }
                if (!typesetter)
                    typesetter = std::make_unique<Typesetter>();
                ShapedBatch shaped{std::move(typesetter), {}};
                // Batch 2 starts at page index 16 and would end before 24; with 20 pages the limit
                // in the loop cuts it to 16 to 19.
                const std::size_t first = batch * pagesPerBatch;
                for (std::size_t page = first; page < std::min(first + pagesPerBatch, pages_.size()); ++page)
                    shaped.pages.push_back(layout_.shape(pages_[page], *shaped.typesetter));
                {
                    const std::lock_guard lock(mutex_);
                    batches_[batch] = std::move(shaped);
                }
                changed_.notify_all();
            }
        } catch (...) {
            {
                const std::lock_guard lock(mutex_);
                // An exception leaving a thread's function would end the process, so it is kept
                // for take to throw on the drawing thread. Once it is set, the other workers stop
                // at their next claim.
                failure_ = std::current_exception();
            }
            changed_.notify_all();
        }
    }

    const PageLayout& layout_;
    const std::vector<PagePlan>& pages_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // One slot per batch: empty until it is shaped, and empty again once it is taken.
    std::vector<std::optional<ShapedBatch>> batches_;
    std::vector<std::unique_ptr<Typesetter>> freeTypesetters_;
    std::size_t nextBatch_ = 0;
    std::size_t drawnBatches_ = 0;
    std::size_t lookahead_;
    bool stopped_ = false;
    std::exception_ptr failure_;
    std::vector<std::jthread> workers_; // last: joined before the rest goes
};

} // namespace

std::string destinationName(const SectionMark& mark)
{
    // Number 3 with the title "Call Log" gives "section-3:Call%20Log".
    return std::string(sectionPrefix) + std::to_string(mark.number) + ":" + percentEncoded(pdfText(mark.title), "-._~");
}

std::optional<SectionMark> sectionMark(std::string_view name)
{
    if (!name.starts_with(sectionPrefix))
        return std::nullopt;
    name.remove_prefix(sectionPrefix.size());
    // The first colon is the separator whatever the title holds, because only the number stands
    // before it.
    const auto colon = name.find(':');
    const auto number = colon == std::string_view::npos ? std::nullopt : parseDecimalInteger(name.substr(0, colon));
    // A number implies that a colon was found, so the name is not empty and front() may be read.
    // The digit test refuses "section-+3:x" as well as "section-:x".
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
    // Page breaks and sections are refused here along with images and tables: they act on the
    // content flow, which the repeated slots are not part of.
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
    // Any content slot would do, as all three share one flow; a header or footer slot would make
    // append throw.
    append(Container::contentLeft, PageBreak{});
}

void Document::markSection(std::string title)
{
    append(Container::contentLeft, Section{std::move(title)});
}

// Runs just the first pass, with the same pagination as render, so the result matches the count
// write returns for an unchanged document.
std::size_t Document::pageCount() const
{
    const Typesetter typesetter;
    return PageLayout(*this, typesetter).paginate(availableProcessors()).size();
}

std::size_t Document::write(const std::filesystem::path& file) const
{
    AtomicFileWriter writer(file);
    // Cairo hands over a few bytes at a time: they go to the file in larger pieces.
    std::string buffer;
    constexpr std::size_t bufferSize = 256 * 1024;
    buffer.reserve(bufferSize);
    const std::size_t pages = render([&](std::string_view bytes) {
        // The buffer is emptied before it would overflow: with 262000 bytes held, a piece of 200
        // would pass 262144, so the held bytes are written and the piece starts the next load. A
        // piece larger than the whole buffer is still taken, and the string grows for it.
        if (buffer.size() + bytes.size() > bufferSize) {
            writer.write(buffer);
            buffer.clear();
        }
        buffer += bytes;
    });
    // The rest still in the buffer must go out before the commit. If rendering throws, neither
    // line is reached and the file is not put in place.
    writer.write(buffer);
    writer.commit();
    return pages;
}

std::string Document::data() const
{
    std::string bytes;
    (void)render([&](std::string_view chunk) { bytes += chunk; });
    return bytes;
}

std::size_t Document::render(const std::function<void(std::string_view)>& sink) const
{
    // One processor is left to the drawing thread: 8 give 7 shaping threads, and a single one
    // still gives one.
    const std::size_t threads = availableProcessors();
    const Typesetter typesetter;
    const PageLayout layout(*this, typesetter);
    const auto pages = layout.paginate(threads);

    // Declared before the surface and so destroyed after it: if an exception leaves early,
    // destroying the surface can still write through this closure.
    SinkClosure closure{sink, nullptr};
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(writeToSink, &closure, format_.size.width, format_.size.height),
        cairo_surface_destroy);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, pdfText(info.title).c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, pdfText(info.author).c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_SUBJECT, pdfText(info.subject).c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_KEYWORDS,
                                   pdfText(joined(info.keywords, ", ")).c_str());
    {
        // Other threads shape the text of the next batches of pages while this
        // one draws them, in page order, into the one PDF stream.
        BatchShaper shaper(layout, pages, std::max<std::size_t>(threads - 1, 1));
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
        for (std::size_t index = 0; index < shaper.batchCount() && !closure.failure; ++index) {
            ShapedBatch batch = shaper.take(index);
            const std::size_t first = index * pagesPerBatch;
            for (std::size_t page = first; page < first + batch.pages.size() && !closure.failure; ++page) {
                // Page numbers shown to readers start at 1, while the batch's own pages are
                // indexed from its first page.
                layout.drawPage(context.get(), pages[page], batch.pages[page - first], page + 1, pages.size());
                if (pageDrawn_)
                    pageDrawn_(context.get());
                cairo_show_page(context.get());
                // Leaves before the status checks, which would otherwise report the sink's failure
                // as a drawing error.
                if (closure.failure)
                    break;
                throwIfFailed(cairo_status(context.get()));
                throwIfFailed(cairo_surface_status(surface.get()));
            }
            // Must follow each take: without it the workers stop once the lookahead is used up,
            // and the next take would wait for a batch nobody shapes.
            shaper.drawn(std::move(batch));
        }
    }
    // Finishing sends the remaining bytes through the sink, so both kinds of failure can still
    // arise here and are checked once more, the sink's first.
    cairo_surface_finish(surface.get());
    if (closure.failure)
        std::rethrow_exception(closure.failure);
    throwIfFailed(cairo_surface_status(surface.get()));
    return pages.size();
}

} // namespace quarn::pdf
