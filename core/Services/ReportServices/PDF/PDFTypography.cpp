#include "core/Services/ReportServices/PDF/PDFTypography.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Services/ReportServices/MarkupEscaping.h"
#include "core/Services/ReportServices/PDF/PDFImage.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <hb-ot.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace quarn::pdf {

namespace {

// The fonts are those of the packages scripts/setup installs (fonts-noto-core,
// fonts-noto-cjk, fonts-noto-color-emoji) that the text asks for, file by file:
// another package's face in the same folder, such as Noto Sans Mono, would join
// the fallback and change the pages. The caches of those folders are the
// machine's (cacheFolders). Pango asks for emoji in the generic family
// "emoji", hence the alias.
constexpr std::string_view configurationStart = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/noto</dir>
  <dir>/usr/share/fonts/opentype/noto</dir>
)";

constexpr std::string_view configurationRules = R"(  <!-- Noto Color Emoji holds one bitmap size: scale it to the size asked for. -->
  <match target="font">
    <test name="outline" compare="eq"><bool>false</bool></test>
    <edit name="pixelsizefixupfactor" mode="assign">
      <divide><name target="pattern">pixelsize</name><name target="font">pixelsize</name></divide>
    </edit>
  </match>
  <match target="font">
    <test name="outline" compare="eq"><bool>false</bool></test>
    <edit name="matrix" mode="assign">
      <times>
        <name>matrix</name>
        <matrix><name>pixelsizefixupfactor</name><double>0</double><double>0</double><name>pixelsizefixupfactor</name></matrix>
      </times>
    </edit>
    <edit name="size" mode="assign"><divide><name>size</name><name>pixelsizefixupfactor</name></divide></edit>
  </match>
  <alias binding="same">
    <family>emoji</family>
    <prefer><family>Noto Color Emoji</family></prefer>
  </alias>
  <selectfont>
    <acceptfont>
)";

constexpr std::string_view configurationEnd = R"(    </acceptfont>
    <rejectfont>
      <glob>*</glob>
    </rejectfont>
  </selectfont>
</fontconfig>
)";

// Noto Sans and its faces for other scripts in fonts-noto-core, named by what
// follows "NotoSans" in their file names: first those with a bold face, then
// those with only a regular one. Noto Sans Display (Noto Sans's characters, for
// large sizes) is not asked for.
constexpr std::string_view regularAndBoldFaces[] = {
    "", "Adlam", "AdlamUnjoined", "Arabic", "Armenian", "Balinese", "Bamum", "Bengali", "CanadianAboriginal",
    "Cham", "Cherokee", "Devanagari", "Ethiopic", "Georgian", "Gujarati", "Gurmukhi", "HanifiRohingya",
    "Hebrew", "Javanese", "Kannada", "KayahLi", "Khmer", "Lao", "Lisu", "Malayalam", "Medefaidrin",
    "MeeteiMayek", "Myanmar", "OlChiki", "Oriya", "Sinhala", "SoraSompeng", "Sundanese", "Symbols", "TaiTham",
    "Tamil", "Telugu", "Thaana", "Thai"};
constexpr std::string_view regularFaces[] = {
    "AnatolianHieroglyphs", "Avestan", "BassaVah", "Batak", "Bhaiksuki", "Brahmi", "Buginese", "Buhid",
    "Carian", "CaucasianAlbanian", "Chakma", "Coptic", "Cuneiform", "Cypriot", "Deseret", "Duployan",
    "EgyptianHieroglyphs", "Elbasan", "Elymaic", "Glagolitic", "Gothic", "Grantha", "GunjalaGondi", "Hanunoo",
    "Hatran", "ImperialAramaic", "IndicSiyaqNumbers", "InscriptionalPahlavi", "InscriptionalParthian", "Kaithi",
    "Kharoshthi", "Khojki", "Khudawadi", "Lepcha", "Limbu", "LinearA", "LinearB", "Lycian", "Lydian",
    "Mahajani", "Mandaic", "Manichaean", "Marchen", "MasaramGondi", "Math", "MayanNumerals", "MendeKikakui",
    "Meroitic", "Miao", "Modi", "Mongolian", "Mro", "Multani", "NKo", "Nabataean", "NewTaiLue", "Newa", "Nushu",
    "Ogham", "OldHungarian", "OldItalic", "OldNorthArabian", "OldPermic", "OldPersian", "OldSogdian",
    "OldSouthArabian", "OldTurkic", "Osage", "Osmanya", "PahawhHmong", "Palmyrene", "PauCinHau", "PhagsPa",
    "Phoenician", "PsalterPahlavi", "Rejang", "Runic", "Samaritan", "Saurashtra", "Sharada", "Shavian",
    "Siddham", "SignWriting", "Sogdian", "Soyombo", "SylotiNagri", "Symbols2", "Syriac", "Tagalog", "Tagbanwa",
    "TaiLe", "TaiViet", "Takri", "TamilSupplement", "Tifinagh", "TifinaghAPT", "TifinaghAdrar",
    "TifinaghAgrawImazighen", "TifinaghAhaggar", "TifinaghAir", "TifinaghAzawagh", "TifinaghGhat",
    "TifinaghHawad", "TifinaghRhissaIxa", "TifinaghSIL", "TifinaghTawellemmet", "Tirhuta", "Ugaritic", "Vai",
    "Wancho", "WarangCiti", "Yi", "ZanabazarSquare"};

// The cache folders that the machine's own fontconfig configuration names
// (FONTCONFIG_FILE, else /etc/fonts/fonts.conf), in its order: a cache of a
// folder made there is reused, and one that is missing or stale is written
// where every other program of the account writes it.
std::string cacheFolders()
{
    std::string elements;
    FcConfig* machines = FcInitLoadConfig();
    FcStrList* folders = machines ? FcConfigGetCacheDirs(machines) : nullptr;
    for (const FcChar8* folder; folders && (folder = FcStrListNext(folders));)
        elements += "  <cachedir>" + markupEscaped(reinterpret_cast<const char*>(folder), "&apos;") + "</cachedir>\n";
    if (folders)
        FcStrListDone(folders);
    if (machines)
        FcConfigDestroy(machines);
    return elements;
}

std::string configurationText()
{
    std::string text(configurationStart);
    text += cacheFolders();
    text += configurationRules;
    const auto accept = [&](const std::string& file) { text += "      <glob>" + file + "</glob>\n"; };
    const std::string notoSans = "/usr/share/fonts/truetype/noto/NotoSans";
    for (const std::string_view face : regularAndBoldFaces) {
        accept(notoSans + std::string(face) + "-Regular.ttf");
        accept(notoSans + std::string(face) + "-Bold.ttf");
    }
    for (const std::string_view face : regularFaces)
        accept(notoSans + std::string(face) + "-Regular.ttf");
    accept("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    accept("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc");
    accept("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
    text += configurationEnd;
    return text;
}

// Built once and shared; fontconfig answers queries on a finished configuration
// from any thread.
FcConfig* sharedConfiguration()
{
    static FcConfig* const configuration = [] {
        FcConfig* config = FcConfigCreate();
        const std::string text = configurationText();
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

// Cairo 1.16 writes the glyphs of a colour font into a PDF as oversized pictures
// with no text behind them. Such glyphs (emoji) are drawn here instead: the
// font's own picture of each glyph, scaled to the glyph's box, and under it the
// run's text set in blank glyphs of Noto Sans, so readers still find the text.
bool isColorFont(PangoFont* font)
{
    return font != nullptr && hb_ot_color_has_png(hb_font_get_face(pango_font_get_hb_font(font)));
}

void setRunColor(cairo_t* context, const PangoGlyphItem* run)
{
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    for (GSList* item = run->item->analysis.extra_attrs; item != nullptr; item = item->next) {
        const auto* attribute = static_cast<const PangoAttribute*>(item->data);
        if (attribute->klass->type == PANGO_ATTR_FOREGROUND) {
            const PangoColor& color = reinterpret_cast<const PangoAttrColor*>(attribute)->color;
            red = color.red / 65535.0;
            green = color.green / 65535.0;
            blue = color.blue / 65535.0;
        } else if (attribute->klass->type == PANGO_ATTR_FOREGROUND_ALPHA) {
            alpha = reinterpret_cast<const PangoAttrInt*>(attribute)->value / 65535.0;
        }
    }
    cairo_set_source_rgba(context, red, green, blue, alpha);
}

// The colour font's own picture of a glyph; none when it has none.
std::optional<Image> glyphPicture(hb_font_t* font, hb_codepoint_t glyph)
{
    hb_blob_t* blob = hb_ot_color_glyph_reference_png(font, glyph);
    unsigned int length = 0;
    const char* bytes = hb_blob_get_data(blob, &length);
    std::optional<Image> picture;
    try {
        if (length > 0)
            picture = Image::fromPNG(std::string_view(bytes, length));
    } catch (const ImageError&) {
    }
    hb_blob_destroy(blob);
    return picture;
}

// Noto Sans at the run's size, for the run's text layer.
cairo_scaled_font_t* textLayerFont(const PangoGlyphItem* run)
{
    PangoFontDescription* description = pango_font_describe(run->item->analysis.font);
    const std::string families(reportFontFamilies);
    pango_font_description_set_family(description, families.c_str());
    PangoFontMap* fontMap = pango_font_get_font_map(run->item->analysis.font);
    PangoContext* context = pango_font_map_create_context(fontMap);
    PangoFont* font = pango_font_map_load_font(fontMap, context, description);
    pango_font_description_free(description);
    g_object_unref(context);
    if (font == nullptr)
        return nullptr;
    cairo_scaled_font_t* scaled = cairo_scaled_font_reference(pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font)));
    g_object_unref(font);
    return scaled;
}

// An em space: blank, yet no word space, which readers would drop or join.
constexpr const char* blankCharacter = "\u2003";

void drawColorGlyphs(cairo_t* context, const char* text, const PangoGlyphItem* run, double x, double baseline)
{
    hb_font_t* font = pango_font_get_hb_font(run->item->analysis.font);
    const PangoGlyphString* glyphs = run->glyphs;
    std::vector<cairo_glyph_t> blanks;
    double glyphX = x;
    cairo_scaled_font_t* layerFont = textLayerFont(run);
    unsigned long blank = 0;
    if (layerFont != nullptr) {
        cairo_glyph_t* found = nullptr;
        int count = 0;
        if (cairo_scaled_font_text_to_glyphs(layerFont, 0, 0, blankCharacter, -1, &found, &count, nullptr, nullptr, nullptr)
                == CAIRO_STATUS_SUCCESS
            && count == 1)
            blank = found[0].index;
        cairo_glyph_free(found);
    }
    for (int index = 0; index < glyphs->num_glyphs; ++index) {
        const PangoGlyphInfo& info = glyphs->glyphs[index];
        const double left = glyphX + points(info.geometry.x_offset);
        hb_glyph_extents_t extents{};
        const auto picture = glyphPicture(font, info.glyph);
        if (picture && hb_font_get_glyph_extents(font, info.glyph, &extents) && extents.width > 0) {
            const double width = points(extents.width);
            const double height = points(-extents.height);
            cairo_save(context);
            cairo_translate(context, left + points(extents.x_bearing), baseline - points(extents.y_bearing));
            cairo_scale(context, width / picture->pixelWidth(), height / picture->pixelHeight());
            cairo_set_source_surface(context, picture->surface(), 0, 0);
            cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_GOOD);
            cairo_paint(context);
            cairo_restore(context);
        }
        // Two half-width blanks per picture: a cluster of more glyphs than one is
        // written with its text as the run's actual text, which readers take as it is.
        const double half = points(info.geometry.width) / 2;
        blanks.push_back({blank, left, baseline});
        blanks.push_back({blank, left + half, baseline});
        glyphX += points(info.geometry.width);
    }
    if (layerFont != nullptr && !blanks.empty()) {
        // The blanks are widened to fill the pictures' advance, so a reader finds
        // the run's text where the pictures stand, without gaps around it.
        cairo_glyph_t probe{blank, 0, 0};
        cairo_text_extents_t blankExtents{};
        cairo_scaled_font_glyph_extents(layerFont, &probe, 1, &blankExtents);
        cairo_matrix_t matrix;
        cairo_scaled_font_get_font_matrix(layerFont, &matrix);
        const double advance = (glyphX - x) / static_cast<double>(blanks.size());
        if (blankExtents.x_advance > 0)
            cairo_matrix_scale(&matrix, advance / blankExtents.x_advance, 1);
        const cairo_text_cluster_t cluster{run->item->length, static_cast<int>(blanks.size())};
        cairo_save(context);
        cairo_set_font_face(context, cairo_scaled_font_get_font_face(layerFont));
        cairo_set_font_matrix(context, &matrix);
        cairo_set_source_rgb(context, 0, 0, 0);
        cairo_show_text_glyphs(context, text + run->item->offset, run->item->length, blanks.data(),
                               static_cast<int>(blanks.size()), &cluster, 1, cairo_text_cluster_flags_t(0));
        cairo_restore(context);
    }
    if (layerFont != nullptr)
        cairo_scaled_font_destroy(layerFont);
}

// Pango draws a character no font has a glyph for (a control character, say)
// as a box of its code in hexadecimal digits, and those digits would go into
// the text layer as text the data does not hold. Such a glyph is drawn as the
// run's replacement character U+FFFD instead, its text staying the data's.
void showGlyphs(cairo_t* context, const char* text, PangoGlyphItem* run)
{
    const PangoGlyphString* glyphs = run->glyphs;
    const bool hasUnknown = std::any_of(glyphs->glyphs, glyphs->glyphs + glyphs->num_glyphs, [](const PangoGlyphInfo& info) {
        return (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0;
    });
    if (!hasUnknown) {
        pango_cairo_show_glyph_item(context, text, run);
        return;
    }
    hb_codepoint_t replacement = 0;
    if (run->item->analysis.font == nullptr
        || !hb_font_get_nominal_glyph(pango_font_get_hb_font(run->item->analysis.font), 0xFFFD, &replacement))
        replacement = PANGO_GLYPH_EMPTY;
    PangoGlyphItem* copy = pango_glyph_item_copy(run);
    for (int index = 0; index < copy->glyphs->num_glyphs; ++index) {
        PangoGlyphInfo& info = copy->glyphs->glyphs[index];
        if ((info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0)
            info.glyph = replacement;
    }
    pango_cairo_show_glyph_item(context, text, copy);
    pango_glyph_item_free(copy);
}

// The width of the blanks at the left (or right) end of a line as drawn.
int blankWidth(PangoLayoutLine* line, bool atLeft)
{
    const char* text = pango_layout_get_text(line->layout);
    std::vector<const PangoGlyphItem*> runs;
    for (GSList* item = line->runs; item != nullptr; item = item->next)
        runs.push_back(static_cast<const PangoGlyphItem*>(item->data));
    if (!atLeft)
        std::reverse(runs.begin(), runs.end());
    int width = 0;
    for (const PangoGlyphItem* run : runs) {
        const PangoGlyphString* glyphs = run->glyphs;
        for (int step = 0; step < glyphs->num_glyphs; ++step) {
            const int index = atLeft ? step : glyphs->num_glyphs - 1 - step;
            const char* character = text + run->item->offset + glyphs->log_clusters[index];
            if (!g_unichar_isspace(g_utf8_get_char(character)))
                return width;
            width += glyphs->glyphs[index].geometry.width;
        }
    }
    return width;
}

// Neither a NUL nor a noncharacter (U+FDD0 to U+FDEF and the last two code
// points of every plane), which cairo refuses as not UTF-8.
bool isDrawable(char32_t character)
{
    const bool noncharacter = (character >= 0xFDD0 && character <= 0xFDEF) || (character & 0xFFFE) == 0xFFFE;
    return character != 0 && !noncharacter;
}

} // namespace

std::string reportFontConfiguration()
{
    return configurationText();
}

void appendPDFText(std::string& target, std::string_view text)
{
    appendWithReplacementCharacters(target, text, isDrawable);
}

namespace {

// Unhinted outlines and unrounded positions: the layout measured here is the
// one drawn into the PDF, whatever the surface.
PangoContext* newContext(PangoFontMap* fontMap, PangoDirection direction)
{
    PangoContext* context = pango_font_map_create_context(fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 72);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_base_dir(context, direction);
    return context;
}

bool isMark(gunichar character)
{
    switch (g_unichar_type(character)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
        return true;
    default:
        return false;
    }
}

// The first byte of the character that holds byte `index`.
std::size_t characterStart(std::string_view text, std::size_t index)
{
    for (std::size_t back = 0; back < 3 && index > 0 && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80; ++back)
        --index;
    return index;
}

} // namespace

Typesetter::Typesetter()
    : fontMap_(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT))
{
    if (fontMap_ == nullptr)
        throw std::runtime_error("Pango has no FreeType font map.");
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), sharedConfiguration());
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap_), 72);
    context_ = newContext(fontMap_, PANGO_DIRECTION_WEAK_LTR);
    leftToRight_ = newContext(fontMap_, PANGO_DIRECTION_LTR);
    rightToLeft_ = newContext(fontMap_, PANGO_DIRECTION_RTL);
}

Typesetter::~Typesetter()
{
    g_object_unref(rightToLeft_);
    g_object_unref(leftToRight_);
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

// The runs of a styled text joined, with the span of each in the joined text.
struct Typesetter::Prepared {
    struct Span {
        std::size_t start = 0;
        std::size_t end = 0;
        const PangoFontDescription* font = nullptr;
        Color color;
    };
    std::string joined;
    std::vector<Span> spans;
    const PangoFontDescription* lastFont = nullptr;
    // Where a run of marks longer than longestMarkRun is cut: before every
    // longestMarkRun-th of its marks, in order.
    std::vector<std::size_t> markRunCuts;
};

Typesetter::Prepared Typesetter::prepare(const StyledText& text) const
{
    Prepared prepared;
    for (const auto& run : text.runs()) {
        const std::size_t start = prepared.joined.size();
        appendPDFText(prepared.joined, run.text);
        prepared.spans.push_back({start, prepared.joined.size(), description(run.font), run.color});
    }
    // The line after a closing line feed takes the last run's font, as the text's end does.
    prepared.lastFont = description(text.runs().empty() ? Font{} : text.runs().back().font);
    const std::string& joined = prepared.joined;
    std::size_t marks = 0;
    for (const char* at = joined.data(); at < joined.data() + joined.size(); at = g_utf8_next_char(at)) {
        marks = isMark(g_utf8_get_char(at)) ? marks + 1 : 0;
        if (marks > longestMarkRun && marks % longestMarkRun == 1)
            prepared.markRunCuts.push_back(static_cast<std::size_t>(at - joined.data()));
    }
    return prepared;
}

PangoLayout* Typesetter::newLayout(const Prepared& text, std::size_t begin, std::size_t end, double width,
                                   HorizontalAlignment alignment, PieceStart::Direction direction) const
{
    PangoLayout* layout = pango_layout_new(direction == PieceStart::Direction::leftToRight   ? leftToRight_
                                           : direction == PieceStart::Direction::rightToLeft ? rightToLeft_
                                                                                              : context_);
    if (direction != PieceStart::Direction::automatic)
        pango_layout_set_auto_dir(layout, FALSE);
    PangoAttrList* attributes = pango_attr_list_new();
    // The spans that reach into [begin, end], cut to it.
    auto span = std::lower_bound(text.spans.begin(), text.spans.end(), begin,
                                 [](const Prepared::Span& each, std::size_t at) { return each.end < at; });
    for (; span != text.spans.end() && span->start <= end; ++span) {
        const auto& color = span->color;
        for (PangoAttribute* attribute :
             {pango_attr_font_desc_new(span->font),
              pango_attr_foreground_new(colorComponent(color.red), colorComponent(color.green), colorComponent(color.blue)),
              pango_attr_foreground_alpha_new(colorComponent(color.alpha))}) {
            attribute->start_index = static_cast<guint>(std::max(span->start, begin) - begin);
            attribute->end_index = static_cast<guint>(std::min(span->end, end) - begin);
            pango_attr_list_insert(attributes, attribute);
        }
    }
    pango_layout_set_font_description(layout, text.lastFont);
    pango_layout_set_text(layout, text.joined.data() + begin, static_cast<int>(end - begin));
    // A break inside a word (a long token with no space) gets no hyphen: the
    // page shows only the characters of the text.
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    pango_layout_set_width(layout, static_cast<int>(std::lround(std::max(width, 1.0) * PANGO_SCALE)));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, pangoAlignment(alignment));
    return layout;
}

// A piece's lines up to a line start are those of the whole text when the cut
// at the piece's end cannot reach them: that line starts a paragraph (pango
// breaks each paragraph on its own), or it lies a margin before the cut, wider
// than anything that decides a line break or a glyph looks ahead. A piece that
// starts inside a paragraph takes that paragraph's direction and keeps only
// its lines, since the next paragraph finds its own.
void Typesetter::layOut(const Prepared& text, double width, HorizontalAlignment alignment, const PieceStart& from,
                        std::size_t textEnd,
                        const std::function<void(PangoLayout*, const PieceStart&, std::size_t)>& take) const
{
    PieceStart start = from;
    std::size_t length = pieceLength;
    while (true) {
        bool isLast = textEnd - start.offset <= length;
        std::size_t end = isLast ? textEnd : characterStart(text.joined, start.offset + length);
        // A cut in a run of marks ends the piece and its last line.
        const auto cut = std::upper_bound(text.markRunCuts.begin(), text.markRunCuts.end(), start.offset);
        const bool endsAtCut = cut != text.markRunCuts.end() && *cut < end;
        if (endsAtCut) {
            end = *cut;
            isLast = true;
        }
        PangoLayout* layout = newLayout(text, start.offset, end, width, alignment, start.direction);
        const bool inParagraph = start.direction != PieceStart::Direction::automatic;
        std::size_t lines = 0; // lines kept: those before `next`
        std::size_t index = 0;
        bool paragraphEnded = false;
        PieceStart next;
        const PangoLayoutLine* previous = nullptr;
        for (GSList* item = pango_layout_get_lines_readonly(layout); item != nullptr; item = item->next, ++index) {
            const auto* line = static_cast<const PangoLayoutLine*>(item->data);
            if (previous != nullptr) {
                const std::size_t at = start.offset + static_cast<std::size_t>(line->start_index);
                const bool startsParagraph = line->is_paragraph_start;
                // A paragraph start right at the cut may follow half of "\r\n".
                if (isLast || (startsParagraph ? at < end : at + pieceMargin <= end)) {
                    lines = index;
                    next = {start.line + index, at,
                            startsParagraph                                  ? PieceStart::Direction::automatic
                            : previous->resolved_dir == PANGO_DIRECTION_RTL ? PieceStart::Direction::rightToLeft
                                                                            : PieceStart::Direction::leftToRight};
                    if (inParagraph && startsParagraph) {
                        paragraphEnded = true;
                        break;
                    }
                }
            }
            previous = line;
        }
        if (isLast && !paragraphEnded) {
            if (endsAtCut) {
                const PieceStart after{start.line + index, end,
                                       previous->resolved_dir == PANGO_DIRECTION_RTL ? PieceStart::Direction::rightToLeft
                                                                                     : PieceStart::Direction::leftToRight};
                take(layout, start, index);
                start = after;
                length = pieceLength;
                continue;
            }
            // The rest of the text; a part that ends with a line feed before the
            // text's end ends there, without the empty line pango sets after it.
            const bool endsAfterBreak = textEnd < text.joined.size() && index > 1
                                        && start.offset + static_cast<std::size_t>(previous->start_index) == textEnd;
            take(layout, start, endsAfterBreak ? index - 1 : index);
            return;
        }
        if (lines == 0) { // one line longer than the margin leaves room for
            g_object_unref(layout);
            length *= 2;
            continue;
        }
        take(layout, start, lines);
        start = next;
        length = pieceLength;
    }
}

double Typesetter::appendLines(LineMetrics& metrics, PangoLayout* layout, const PieceStart& start, std::size_t lines)
{
    const double top = metrics.height();
    PangoLayoutIter* iterator = pango_layout_get_iter(layout);
    int origin = 0;
    for (std::size_t line = 0; line < lines; ++line, pango_layout_iter_next_line(iterator)) {
        int lineTop = 0;
        int lineBottom = 0;
        pango_layout_iter_get_line_yrange(iterator, &lineTop, &lineBottom);
        if (line == 0)
            origin = lineTop;
        metrics.edges_.push_back(static_cast<float>(top + points(lineTop - origin)));
        metrics.edges_.push_back(static_cast<float>(top + points(lineBottom - origin)));
        const PangoLayoutLine* layoutLine = pango_layout_iter_get_line_readonly(iterator);
        metrics.offsets_.push_back(static_cast<std::uint32_t>(start.offset + static_cast<std::size_t>(layoutLine->start_index)));
        // A piece's first line is a paragraph's first only when the piece started one.
        metrics.directions_.push_back(line == 0 ? start.direction
                                      : layoutLine->is_paragraph_start ? PieceStart::Direction::automatic
                                      : layoutLine->resolved_dir == PANGO_DIRECTION_RTL ? PieceStart::Direction::rightToLeft
                                                                                        : PieceStart::Direction::leftToRight);
    }
    pango_layout_iter_free(iterator);
    return top - points(origin);
}

TextBlock Typesetter::typeset(const StyledText& text, double width, HorizontalAlignment alignment) const
{
    return typeset(text, width, alignment, PieceStart{}, std::numeric_limits<std::size_t>::max());
}

TextBlock Typesetter::typeset(const StyledText& text, double width, HorizontalAlignment alignment,
                              const PieceStart& from, std::size_t end) const
{
    const Prepared prepared = prepare(text);
    TextBlock block(alignment, from.line);
    layOut(prepared, width, alignment, from, std::min(end, prepared.joined.size()),
           [&](PangoLayout* layout, const PieceStart& start, std::size_t lines) {
               std::shared_ptr<PangoLayout> owned(layout, g_object_unref);
               const double top = appendLines(block.metrics_, layout, start, lines);
               block.pieces_.push_back({std::move(owned), start.line, lines, top});
           });
    return block;
}

LineMetrics Typesetter::measure(const StyledText& text, double width) const
{
    const Prepared prepared = prepare(text);
    LineMetrics metrics;
    metrics.textLength_ = prepared.joined.size();
    if (metrics.textLength_ > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("A text of 4 GiB or more cannot be laid out.");
    layOut(prepared, width, HorizontalAlignment::left, PieceStart{}, prepared.joined.size(),
           [&](PangoLayout* layout, const PieceStart& start, std::size_t lines) {
               appendLines(metrics, layout, start, lines);
               g_object_unref(layout);
           });
    metrics.edges_.shrink_to_fit();
    metrics.offsets_.shrink_to_fit();
    metrics.directions_.shrink_to_fit();
    return metrics;
}

TextBlock::TextBlock(HorizontalAlignment alignment, std::size_t firstLine)
    : alignment_(alignment)
    , firstLine_(firstLine)
{
}

std::size_t TextBlock::glyphCount() const
{
    std::size_t count = 0;
    for (const auto& piece : pieces_) {
        GSList* line = pango_layout_get_lines_readonly(piece.layout.get());
        for (std::size_t index = 0; index < piece.lines && line != nullptr; ++index, line = line->next) {
            for (GSList* item = static_cast<PangoLayoutLine*>(line->data)->runs; item != nullptr; item = item->next)
                count += static_cast<std::size_t>(static_cast<PangoGlyphItem*>(item->data)->glyphs->num_glyphs);
        }
    }
    return count;
}

double TextBlock::lineStart(PangoLayoutLine* line, const PangoRectangle& extents) const
{
    switch (alignment_) {
    case HorizontalAlignment::center:
        return points(extents.x);
    case HorizontalAlignment::right:
        return points(pango_layout_get_width(line->layout) - extents.width);
    case HorizontalAlignment::left:
        break;
    }
    if (line->resolved_dir != PANGO_DIRECTION_RTL)
        return 0;
    // A right-to-left line sets the blanks that open it at its right end and
    // those it ends with on its left: swapping their widths starts its text
    // where a left-to-right line with the same blanks starts.
    return points(blankWidth(line, false) - blankWidth(line, true));
}

void TextBlock::draw(cairo_t* context, double x, double y, std::size_t first, std::size_t last) const
{
    if (first >= last)
        return;
    const double top = y - metrics_.lineTop(first - firstLine_);
    // The piece that holds line `first`, then those after it up to line `last`.
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), first,
                                  [](std::size_t line, const Piece& each) { return line < each.firstLine; });
    if (piece != pieces_.begin())
        --piece;
    for (; piece != pieces_.end() && piece->firstLine < last; ++piece) {
        PangoLayout* layout = piece->layout.get();
        const char* text = pango_layout_get_text(layout);
        PangoLayoutIter* iterator = pango_layout_get_iter(layout);
        for (std::size_t line = piece->firstLine; line < std::min(last, piece->firstLine + piece->lines);
             ++line, pango_layout_iter_next_line(iterator)) {
            if (line < first)
                continue;
            PangoRectangle extents;
            pango_layout_iter_get_line_extents(iterator, nullptr, &extents);
            const double baseline = top + piece->top + points(pango_layout_iter_get_baseline(iterator));
            PangoLayoutLine* layoutLine = pango_layout_iter_get_line_readonly(iterator);
            double runX = x + lineStart(layoutLine, extents);
            for (GSList* item = layoutLine->runs; item != nullptr; item = item->next) {
                auto* run = static_cast<PangoGlyphItem*>(item->data);
                if (isColorFont(run->item->analysis.font)) {
                    drawColorGlyphs(context, text, run, runX, baseline);
                } else {
                    setRunColor(context, run);
                    cairo_move_to(context, runX, baseline);
                    showGlyphs(context, text, run);
                }
                runX += points(pango_glyph_string_get_width(run->glyphs));
            }
        }
        pango_layout_iter_free(iterator);
    }
}

} // namespace quarn::pdf
