/*
 * Loads PNG and JPEG pictures into cairo image surfaces. The leading bytes decide which decoder
 * runs: cairo's own for PNG, libjpeg for JPEG. A decoded JPEG also carries its original bytes,
 * which cairo can embed in a PDF in place of the pixels. The surface is held by a shared pointer
 * that releases it with its last owner, and failures surface as ImageError.
 */
#include "core/Services/ReportServices/PDF/PDFImage.h"

#include <cairo.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace quarn::pdf {

namespace {

using SurfacePointer = std::shared_ptr<cairo_surface_t>;

// Takes over the caller's reference, so the caller must not destroy the surface itself.
SurfacePointer adopt(cairo_surface_t* surface)
{
    return SurfacePointer(surface, cairo_surface_destroy);
}

std::string readFile(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw ImageError("The image file cannot be opened: " + file.string());
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

bool hasPNGSignature(std::string_view bytes)
{
    // The size is tested first, as the comparison would read past the end of shorter data.
    return bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
}

bool hasJPEGSignature(std::string_view bytes)
{
    return bytes.size() >= 3 && std::memcmp(bytes.data(), "\xff\xd8\xff", 3) == 0;
}

SurfacePointer decodePNG(std::string_view bytes)
{
    struct Reader {
        std::string_view bytes;
        std::size_t offset = 0;
    } reader{bytes};
    auto read = [](void* closure, unsigned char* data, unsigned int length) {
        auto& source = *static_cast<Reader*>(closure);
        // The offset does not pass the size, so the subtraction cannot wrap around. Cairo needs
        // the full length it asks for, so data that ends early is an error, not a short read.
        if (source.bytes.size() - source.offset < length)
            return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, source.bytes.data() + source.offset, length);
        source.offset += length;
        return CAIRO_STATUS_SUCCESS;
    };
    auto surface = adopt(cairo_image_surface_create_from_png_stream(read, &reader));
    // On failure cairo returns a surface in an error state rather than null, so the status is what
    // tells.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw ImageError("The PNG image cannot be decoded.");
    return surface;
}

// libjpeg reports a fatal error through a callback that must not return.
struct JPEGErrorManager {
    // Must stay the first member: libjpeg hands back a pointer to it, which the error callback
    // casts to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Decodes to 24-bit pixels and attaches the original bytes for embedding. The
// decoder is driven by plain C calls between setjmp and longjmp, so no object
// with a destructor lives across a jump.
SurfacePointer decodeJPEG(const std::string& bytes)
{
    jpeg_decompress_struct decoder{};
    JPEGErrorManager errors{};
    decoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr common) {
        auto* manager = reinterpret_cast<JPEGErrorManager*>(common->err);
        (*common->err->format_message)(common, manager->message);
        std::longjmp(manager->jump, 1);
    };
    // Changed between setjmp and a possible longjmp, hence volatile.
    cairo_surface_t* volatile surface = nullptr;
    // Returns 0 when first called and 1 after a jump from the error callback, which has filled in
    // the message by then.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&decoder);
        if (surface != nullptr)
            cairo_surface_destroy(surface);
        throw ImageError(std::string("The JPEG image cannot be decoded: ") + errors.message);
    }
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&decoder, TRUE);
    // Set after the header is read, because reading it fills in a default. The line buffer and the
    // pixel loop rely on three bytes per pixel, for greyscale files too.
    decoder.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decoder);
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(decoder.output_width),
                                         static_cast<int>(decoder.output_height));
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Belongs to the decoder's image pool, so it is freed with the decoder, also after a jump.
    JSAMPARRAY line = (*decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                                   decoder.output_width * 3, 1);
    while (decoder.output_scanline < decoder.output_height) {
        // Worked out before the read, which moves output_scanline on to the next row. Rows are a
        // stride apart, which can be more than the width needs.
        auto* target = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(decoder.output_scanline) * stride);
        jpeg_read_scanlines(&decoder, line, 1);
        for (JDIMENSION x = 0; x < decoder.output_width; ++x) {
            const unsigned char* rgb = line[0] + x * 3;
            // Cairo wants one 32-bit word per pixel with red above green above blue: 255, 128, 0
            // becomes 0xffff8000.
            target[x] = 0xff000000u | (std::uint32_t(rgb[0]) << 16) | (std::uint32_t(rgb[1]) << 8) | rgb[2];
        }
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    // The pixels were written behind cairo's back, so it has to be told before it uses them.
    cairo_surface_mark_dirty(surface);

    // Ownership starts after the last libjpeg call, when no jump can skip the destructor any more;
    // from here on a throw releases the surface.
    auto owned = adopt(surface);
    // The attached bytes must live as long as the surface, beyond this call, so cairo gets a copy
    // and the callback that deletes it.
    auto* copy = new std::string(bytes);
    const cairo_status_t status = cairo_surface_set_mime_data(
        surface, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(copy->data()), copy->size(),
        [](void* data) { delete static_cast<std::string*>(data); }, copy);
    if (status != CAIRO_STATUS_SUCCESS) {
        // When attaching fails cairo has not taken the copy and will not run the callback.
        delete copy;
        throw ImageError("The JPEG image cannot be attached.");
    }
    return owned;
}

} // namespace

Image::Image(SurfacePointer surface, bool isJPEG)
    : surface_(std::move(surface))
    , isJPEG_(isJPEG)
{
}

Image Image::load(const std::filesystem::path& file)
{
    // The content decides, not the file's extension: a JPEG named "logo.png" loads as a JPEG.
    const std::string bytes = readFile(file);
    if (hasPNGSignature(bytes))
        return Image(decodePNG(bytes), false);
    if (hasJPEGSignature(bytes))
        return Image(decodeJPEG(bytes), true);
    throw ImageError("The file is neither a PNG nor a JPEG image: " + file.string());
}

Image Image::fromPNG(std::string_view bytes)
{
    if (!hasPNGSignature(bytes))
        throw ImageError("The data is no PNG image.");
    return Image(decodePNG(bytes), false);
}

int Image::pixelWidth() const
{
    return cairo_image_surface_get_width(surface_.get());
}

int Image::pixelHeight() const
{
    return cairo_image_surface_get_height(surface_.get());
}

} // namespace quarn::pdf
