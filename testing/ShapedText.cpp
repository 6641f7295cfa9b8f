#include "testing/ShapedText.h"

#include <QGuiApplication>
#include <QTextLayout>

#include <dlfcn.h>

#include <atomic>
#include <stdexcept>

#include <hb.h>

namespace {

std::atomic<std::uint64_t> charactersShaped{0};

} // namespace

// Qt shapes every run of text through this call of HarfBuzz; the program's
// own definition comes first, and passes the call on.
extern "C" hb_bool_t hb_shape_full(hb_font_t* font, hb_buffer_t* buffer, const hb_feature_t* features,
                                   unsigned int featureCount, const char* const* shapers)
{
    using Shape = hb_bool_t (*)(hb_font_t*, hb_buffer_t*, const hb_feature_t*, unsigned int, const char* const*);
    static const auto harfBuzzShape = reinterpret_cast<Shape>(::dlsym(RTLD_NEXT, "hb_shape_full"));
    charactersShaped += hb_buffer_get_length(buffer);
    return harfBuzzShape(font, buffer, features, featureCount, shapers);
}

namespace quarn::testing {
namespace {

// Whether laying out a letter is seen here.
bool shapingIsSeen()
{
    const std::uint64_t before = charactersShaped;
    QTextLayout letter(QStringLiteral("a"), QGuiApplication::font());
    letter.beginLayout();
    letter.createLine();
    letter.endLayout();
    return charactersShaped > before;
}

} // namespace

std::uint64_t charactersShapedIn(const std::function<void()>& step)
{
    static const bool seen = shapingIsSeen();
    if (!seen)
        throw std::runtime_error("Qt shapes text with a HarfBuzz of its own: the characters it shapes cannot be counted");
    const std::uint64_t before = charactersShaped;
    step();
    return charactersShaped - before;
}

} // namespace quarn::testing
