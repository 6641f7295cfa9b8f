#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

typedef struct _cairo_surface cairo_surface_t;

namespace quarn::pdf {

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A decoded PNG or JPEG picture. A JPEG keeps its original bytes, which the
// document embeds unchanged (DCT) instead of re-encoding the pixels.
class Image {
public:
    // Reads the file by its content, not its name. Throws ImageError when it is
    // neither a readable PNG nor a readable JPEG.
    static Image load(const std::filesystem::path& file);
    // A PNG held in memory. Throws ImageError.
    static Image fromPNG(std::string_view bytes);

    int pixelWidth() const;
    int pixelHeight() const;
    bool isJPEG() const { return isJPEG_; }

    // The pixels, with the JPEG bytes attached as its source when there are some.
    cairo_surface_t* surface() const { return surface_.get(); }

private:
    Image(std::shared_ptr<cairo_surface_t> surface, bool isJPEG);

    std::shared_ptr<cairo_surface_t> surface_;
    bool isJPEG_;
};

} // namespace quarn::pdf
