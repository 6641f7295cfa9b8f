#pragma once

// Texts a view shows from evidence, drive names or a tool's output: ordinary
// text in scripts whose clusters join several characters, which a view shows
// whole, and texts that Qt lays out tens to hundreds of times as slowly as
// letters, which a view cuts after what a screenful of them costs.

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

// Ordinary text whose clusters hold a zero-width joiner, a virama or a
// character past the basic plane, a few hundred code units of each, and a
// sentence of letters with nine emoji sequences spread through it.
inline std::vector<TextSample> ordinaryTexts()
{
    const auto sample = [](const char* name, const char* phrase, qsizetype units) {
        return TextSample{name, repeatedTo(QString::fromUtf8(phrase), units)};
    };
    QString sentence;
    const QString letters = QStringLiteral("The drive was imaged, checked and kept ");
    for (const char* emoji : {"👍🏽", "🇺🇸", "👨‍👩‍👧", "👩🏿‍💻", "🏳️‍🌈", "🇯🇵", "👋🏻", "👨‍👨‍👦", "🇫🇷"})
        sentence += letters.first(31) + QString::fromUtf8(emoji);
    sentence += QStringLiteral(" before the update ran.");
    return {
        sample("sinhala", "ශ්‍රී ලංකා ප්‍රජාතාන්ත්‍රික වාක්‍ය ", 348),
        sample("malayalam", "അവന്‍ വന്നു, ഞാന്‍ പോയി. ", 327),
        sample("bengali", "র‍্যাব র‍্যাঙ্কিং বাংলা ভাষা ", 388),
        sample("marathi", "सुर्‍या कर्‍हाड मराठी भाषा ", 464),
        sample("chakma", "𑄌𑄋𑄴𑄟𑄳𑄦 𑄞𑄌𑄴 ", 200),
        sample("adlam", "𞤀𞤣𞤤𞤢𞤥 𞤆𞤵𞤤𞤢𞤪 ", 214),
        sample("japaneseWithVariationSelectors", "葛󠄀城市の辻󠄀さんと祇󠄁園へ。", 108),
        TextSample{"sentenceWithNineEmoji", sentence},
    };
}

// A text of `count` times `cluster`, a grapheme cluster that Qt lays out slowly.
struct CostlyText {
    const char* name;
    QString cluster;
    int count;

    QString text() const { return cluster.repeated(count); }
};

inline void PrintTo(const CostlyText& costly, std::ostream* out) { *out << costly.name; }

// Characters no font covers (Qt searches every fallback font for each),
// scripts whose fonts lie deep among the fallbacks and keycaps: each about
// 4 096 code units.
inline std::vector<CostlyText> costlyTexts()
{
    return {
        CostlyText{"privateUse", QString(QChar(0xE000)), 4096},
        CostlyText{"unassigned", QString(QChar(0x0378)), 4096},
        CostlyText{"egyptianHieroglyphs", QString::fromUtf8("\U00013000"), 2048},
        CostlyText{"tibetanStacks", QString::fromUtf8("\u0F66\u0F90\u0FB1\u0F7C"), 1024},
        CostlyText{"keycaps", QString::fromUtf8("1\uFE0F\u20E3"), 1365},
    };
}

// Emoji sequences by the thousand.
inline std::vector<CostlyText> emojiSequenceTexts()
{
    return {
        CostlyText{"flags", QString::fromUtf8("\U0001F1FA\U0001F1F8"), 20'000},
        CostlyText{"families", QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"), 2'000},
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
