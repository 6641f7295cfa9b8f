#pragma once

// Texts a view shows from evidence, drive names or a tool's output: ordinary
// text in scripts whose clusters join several characters, which a view shows
// whole, and texts that Qt lays out tens to hundreds of times as slowly as
// letters, of which a view shows a bounded part.

#include <QString>

#include <ostream>
#include <utility>
#include <vector>

namespace quarn::testing {

struct TextSample {
    const char* name;
    QString text;
};

inline void PrintTo(const TextSample& sample, std::ostream* out) { *out << sample.name; }

// `phrase` repeated to at least `units` UTF-16 code units.
inline QString repeatedTo(const QString& phrase, qsizetype units)
{
    return phrase.repeated(static_cast<int>((units + phrase.size() - 1) / phrase.size()));
}

// `phrase` repeated to at least `units` UTF-16 code units, as a sample.
inline TextSample sampleOf(const char* name, const char* phrase, qsizetype units)
{
    return TextSample{name, repeatedTo(QString::fromUtf8(phrase), units)};
}

// Ordinary text: clusters that hold a zero-width joiner, a virama or a
// character past the basic plane, a few hundred code units of each; prose of
// scripts Qt draws from fonts deep among its fallbacks, up to about 1 500
// code units; a line of ten scripts; messages with emoji through them, a
// chat of forty lone emoji among them; and messages of a score of lone emoji,
// each with its presentation selector.
inline std::vector<TextSample> ordinaryTexts()
{
    QString sentence;
    const QString letters = QStringLiteral("The drive was imaged, checked and kept ");
    for (const char* emoji : {"👍🏽", "🇺🇸", "👨‍👩‍👧", "👩🏿‍💻", "🏳️‍🌈", "🇯🇵", "👋🏻", "👨‍👨‍👦", "🇫🇷"})
        sentence += letters.first(31) + QString::fromUtf8(emoji);
    sentence += QStringLiteral(" before the update ran.");
    QString warnings;
    for (int line = 1; line <= 17; ++line)
        warnings += QString::fromUtf8("⚠️ Not restored: Configurations/Case %1/notes.plist\n").arg(line);
    return {
        sampleOf("sinhala", "ශ්‍රී ලංකා ප්‍රජාතාන්ත්‍රික වාක්‍ය ", 348),
        sampleOf("malayalam", "അവന്‍ വന്നു, ഞാന്‍ പോയി. ", 327),
        sampleOf("bengali", "র‍্যাব র‍্যাঙ্কিং বাংলা ভাষা ", 388),
        sampleOf("marathi", "सुर्‍या कर्‍हाड मराठी भाषा ", 464),
        sampleOf("chakma", "𑄌𑄋𑄴𑄟𑄳𑄦 𑄞𑄌𑄴 ", 200),
        sampleOf("adlam", "𞤀𞤣𞤤𞤢𞤥 𞤆𞤵𞤤𞤢𞤪 ", 214),
        sampleOf("japaneseWithVariationSelectors", "葛󠄀城市の辻󠄀さんと祇󠄁園へ。", 108),
        TextSample{"sentenceWithNineEmoji", sentence},
        sampleOf("tibetan", "བོད་ཀྱི་སྐད་ཡིག་ནི་བོད་མི་རྣམས་ཀྱི་སྐད་ཡིག་ཡིན། ", 691),
        sampleOf("myanmar", "မြန်မာဘာသာစကားသည် မြန်မာနိုင်ငံ၏ ရုံးသုံးဘာသာစကား ဖြစ်သည်။ ", 1498),
        sampleOf("chinese", "无法抹掉名为“证据”的驱动器，请检查连接后再试一次。", 1471),
        sampleOf("japanese", "「証拠」という名前のドライブを消去できませんでした。接続を確認してもう一度お試しください。", 1471),
        sampleOf("egyptianHieroglyphs", "𓀀𓁐𓂀𓃒𓄿𓅓𓆣𓇋𓈖𓉐", 4080),
        sampleOf("tenScripts", "Drive Δίσκος Диск قرص כונן डिस्क ดิสก์ დისკი 디스크 磁盘 ", 698),
        TextSample{"chatWithTwentyEmoji",
                   QString::fromUtf8("Morning! 😀 The update finished 🎉🎉 and the drive looks fine 👍🏽👍🏽. Flags for the "
                                     "trip: 🇯🇵🇫🇷🇺🇸🇩🇪 and the team 👨‍👩‍👧‍👦 says hi 👋🏻👋🏿. Coffee ☕ later? "
                                     "🙂🙃😅🤔🚀❤️🔥 See you at noon.")},
        TextSample{"englishWithTwelveEmoji",
                   QString::fromUtf8("Backup done ✅ drive ejected 💾 and the log saved 📝. Next: update 🔄, check 🔍, "
                                     "ship 📦 🚚 🌍. Thanks 🙏 team 👩‍💻👨‍💻 and good night 🌙.")},
        TextSample{"chatWithFortyLoneEmoji",
                   QString::fromUtf8("Party tonight 🎉🎂🥳 at eight! Bring snacks 🍕🍔🍟🌮 and drinks 🍺🍷🥤☕. Music "
                                     "🎵🎶🎸🥁🎤, games 🎲🎯🎮 and prizes 🏆🥇🎁. The weather looks fine ☀️🌤️ so the "
                                     "garden 🌳🌷🌻 is open. Reply 👍 or 👎, thanks 🙏😀😂😍🤩🔥💯✨🎈🎊🥂 See you!")},
        TextSample{"birthdayWithTwentyHearts", QString::fromUtf8("Happy birthday mum! ") + QString::fromUtf8("❤️").repeated(20)},
        TextSample{"seventeenWarningLines", warnings},
        TextSample{"twentySmilesAsText", QString::fromUtf8("Thanks for the quick fix ") + QString::fromUtf8("\u263A\uFE0E").repeated(20)},
    };
}

// Prose in Thaana, whose fallback font Qt names with no family on some
// machines: a sentence naming a drive, and longer prose.
inline std::vector<TextSample> thaanaTexts()
{
    return {
        TextSample{"driveName", QString::fromUtf8("The drive named ދިވެހި could not be erased.")},
        sampleOf("prose", "ދިވެހިރާއްޖެއަކީ އިންޑިއާ ކަނޑުގައި އޮންނަ ޖަޒީރާ ދައުލަތެކެވެ. ", 700),
        sampleOf("longProse", "ރާއްޖޭގެ ރަށްތަކުގައި ދިރިއުޅޭ މީހުން ދިވެހި ބަހުން ވާހަކަ ދައްކައެވެ. ", 1500),
    };
}

// A line of words in forty scripts, about 1 400 code units.
inline QString fortyScriptLine()
{
    return repeatedTo(QString::fromUtf8(
                          "Drive Δίσκος Диск Սկավառակ დისკი כונן قرص ܕܝܣܩܐ डिस्क ডিস্ক ਡਿਸਕ ડિસ્ક ଡିସ୍କ வட்டு "
                          "డిస్క్ ಡಿಸ್ಕ್ ഡിസ്ക് තැටිය ดิสก์ ແຜ່ນ སྡེར་མ ဒစ် ថាស ዲስክ ᏗᏍᎩ ᑎᔅᒃ ᠳᠢᠰᠺ 디스크 磁盘 "
                          "でぃすく ディスク ㄉㄧㄙ ⴷⵉⵙⴽ ߘߌߛߞ ꦢꦶꦱ꧀ꦏ꧀ ᬤᬶᬲ᭄ᬓ᭄ ᱰᱤᱥᱠ ᛞᛁᛊᚲ ⲇⲓⲥⲕ 𐌳𐌹𐍃𐌺 "),
                      1400);
}

// A text of `count` times `cluster`, a grapheme cluster that Qt lays out slowly.
struct CostlyText {
    // What a paragraph counts of it besides its code units: nothing, its
    // emoji pictures, or its clusters if no font of the machine draws them.
    enum class Counted { nothing, pictures, undrawn };

    const char* name;
    QString cluster;
    int count;
    Counted counted;

    QString text() const { return cluster.repeated(count); }
};

inline void PrintTo(const CostlyText& costly, std::ostream* out) { *out << costly.name; }

// Characters no font covers (Qt searches every fallback font for each),
// Tibetan stacks and keycaps: each about 4 096 code units.
inline std::vector<CostlyText> costlyTexts()
{
    using enum CostlyText::Counted;
    return {
        CostlyText{"privateUse", QString(QChar(0xE000)), 4096, undrawn},
        CostlyText{"unassigned", QString(QChar(0x0378)), 4096, undrawn},
        CostlyText{"tibetanStacks", QString::fromUtf8("\u0F66\u0F90\u0FB1\u0F7C"), 1024, nothing},
        CostlyText{"keycaps", QString::fromUtf8("1\uFE0F\u20E3"), 1365, nothing},
    };
}

// Emoji sequences by the thousand.
inline std::vector<CostlyText> emojiSequenceTexts()
{
    using enum CostlyText::Counted;
    return {
        CostlyText{"flags", QString::fromUtf8("\U0001F1FA\U0001F1F8"), 20'000, pictures},
        CostlyText{"families", QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"), 2'000,
                   pictures},
    };
}

// Both of the above.
inline std::vector<CostlyText> allCostlyTexts()
{
    std::vector<CostlyText> all = costlyTexts();
    for (CostlyText& text : emojiSequenceTexts())
        all.push_back(std::move(text));
    return all;
}

} // namespace quarn::testing
