#include "core/Services/ReportServices/PDF/PDFTypography.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>

namespace quarn::pdf {

namespace {

// Only Debian's Noto Sans faces (fonts-noto-core, fonts-noto-cjk)
// are accepted; the system-wide cache of those folders is reused when it is there.
constexpr std::string_view configurationText = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/noto</dir>
  <dir>/usr/share/fonts/opentype/noto</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <selectfont>
    <acceptfont>
      <glob>/usr/share/fonts/truetype/noto/NotoSans*-Regular.ttf</glob>
      <glob>/usr/share/fonts/truetype/noto/NotoSans*-Bold.ttf</glob>
      <glob>/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc</glob>
      <glob>/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc</glob>
    </acceptfont>
    <rejectfont>
      <glob>*</glob>
    </rejectfont>
  </selectfont>
</fontconfig>
)";

// Built once and shared; fontconfig answers queries on a finished configuration
// from any thread.
FcConfig* sharedConfiguration()
{
    static FcConfig* const configuration = [] {
        FcConfig* config = FcConfigCreate();
        const std::string text(configurationText);
        if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue) != FcTrue
            || FcConfigBuildFonts(config) != FcTrue) {
            FcConfigDestroy(config);
            throw std::runtime_error("The report's font configuration cannot be loaded.");
        }
        return config;
    }();
    return configuration;
}

PangoWeight pangoWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::regular: return PANGO_WEIGHT_NORMAL;
    case FontWeight::semibold: return PANGO_WEIGHT_SEMIBOLD;
    case FontWeight::bold: return PANGO_WEIGHT_BOLD;
    }
    return PANGO_WEIGHT_NORMAL;
}

PangoFontDescription* fontDescription(const Font& font)
{
    PangoFontDescription* description = pango_font_description_new();
    const std::string families(reportFontFamilies);
    pango_font_description_set_family(description, families.c_str());
    pango_font_description_set_weight(description, pangoWeight(font.weight));
    pango_font_description_set_size(description, static_cast<int>(std::lround(font.size * PANGO_SCALE)));
    return description;
}

guint16 colorComponent(double value)
{
    return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535.0));
}

PangoAlignment pangoAlignment(HorizontalAlignment alignment)
{
    switch (alignment) {
    case HorizontalAlignment::left: return PANGO_ALIGN_LEFT;
    case HorizontalAlignment::center: return PANGO_ALIGN_CENTER;
    case HorizontalAlignment::right: return PANGO_ALIGN_RIGHT;
    }
    return PANGO_ALIGN_LEFT;
}

double points(int pangoUnits)
{
    return static_cast<double>(pangoUnits) / PANGO_SCALE;
}

} // namespace

std::string_view reportFontConfiguration()
{
    return configurationText;
}

Typesetter::Typesetter()
    : fontMap_(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT))
{
    if (fontMap_ == nullptr)
        throw std::runtime_error("Pango has no FreeType font map.");
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), sharedConfiguration());
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap_), 72);
    context_ = pango_font_map_create_context(fontMap_);
    // Unhinted outlines and unrounded positions: the layout measured here is the
    // one drawn into the PDF, whatever the surface.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context_, 72);
    pango_context_set_round_glyph_positions(context_, FALSE);
}

Typesetter::~Typesetter()
{
    g_object_unref(context_);
    g_object_unref(fontMap_);
}

const PangoFontDescription* Typesetter::description(const Font& font) const
{
    const auto key = std::make_pair(static_cast<int>(font.weight), font.size);
    auto found = descriptions_.find(key);
    if (found == descriptions_.end())
        found = descriptions_.emplace(key, std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)>(
                                               fontDescription(font), pango_font_description_free)).first;
    return found->second.get();
}

TextBlock Typesetter::typeset(const StyledText& text, double width, HorizontalAlignment alignment) const
{
    PangoLayout* layout = pango_layout_new(context_);
    std::string joined;
    PangoAttrList* attributes = pango_attr_list_new();
    for (const auto& run : text.runs()) {
        const auto start = static_cast<guint>(joined.size());
        joined += run.text;
        const auto end = static_cast<guint>(joined.size());
        for (PangoAttribute* attribute :
             {pango_attr_font_desc_new(description(run.font)),
              pango_attr_foreground_new(colorComponent(run.color.red), colorComponent(run.color.green),
                                        colorComponent(run.color.blue)),
              pango_attr_foreground_alpha_new(colorComponent(run.color.alpha))}) {
            attribute->start_index = start;
            attribute->end_index = end;
            pango_attr_list_insert(attributes, attribute);
        }
    }
    // The line after a closing line feed takes the last run's font, as the text's end does.
    pango_layout_set_font_description(layout, description(text.runs().empty() ? Font{} : text.runs().back().font));
    pango_layout_set_text(layout, joined.c_str(), static_cast<int>(joined.size()));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    pango_layout_set_width(layout, static_cast<int>(std::lround(std::max(width, 1.0) * PANGO_SCALE)));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, pangoAlignment(alignment));
    return TextBlock(layout);
}

TextBlock::TextBlock(PangoLayout* layout)
    : layout_(layout, g_object_unref)
{
    PangoLayoutIter* iterator = pango_layout_get_iter(layout);
    do {
        int top = 0;
        int bottom = 0;
        pango_layout_iter_get_line_yrange(iterator, &top, &bottom);
        lineTops_.push_back(points(top));
        lineBottoms_.push_back(points(bottom));
    } while (pango_layout_iter_next_line(iterator));
    pango_layout_iter_free(iterator);
}

void TextBlock::draw(cairo_t* context, double x, double y, std::size_t first, std::size_t last) const
{
    PangoLayoutIter* iterator = pango_layout_get_iter(layout_.get());
    std::size_t line = 0;
    do {
        if (line >= first && line < last) {
            PangoRectangle extents;
            pango_layout_iter_get_line_extents(iterator, nullptr, &extents);
            const double baseline = points(pango_layout_iter_get_baseline(iterator));
            cairo_move_to(context, x + points(extents.x), y + baseline - lineTops_[first]);
            pango_cairo_show_layout_line(context, pango_layout_iter_get_line_readonly(iterator));
        }
        ++line;
    } while (line < last && pango_layout_iter_next_line(iterator));
    pango_layout_iter_free(iterator);
}

} // namespace quarn::pdf
