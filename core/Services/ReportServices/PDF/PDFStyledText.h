#pragma once

#include <string>
#include <vector>

namespace quarn::pdf {

// An RGBA colour, each component from 0 to 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr Color gray(double level, double alpha = 1) { return {level, level, level, alpha}; }
    static constexpr Color black() { return gray(0); }
    static constexpr Color white() { return gray(1); }
    static constexpr Color darkGray() { return gray(1.0 / 3.0); }
    static constexpr Color clear() { return gray(0, 0); }

    bool operator==(const Color&) const = default;
};

enum class FontWeight { regular, semibold, bold };

// A face of the report type family (see PDFTypography) at a size in points.
struct Font {
    FontWeight weight = FontWeight::regular;
    double size = 12;

    static constexpr Font system(double size, FontWeight weight = FontWeight::regular) { return {weight, size}; }
    static constexpr Font boldSystem(double size) { return {FontWeight::bold, size}; }

    bool operator==(const Font&) const = default;
};

// A piece of text that carries exactly a font and a foreground colour.
struct TextRun {
    std::string text; // UTF-8
    Font font;
    Color color;

    bool operator==(const TextRun&) const = default;
};

// Text made of runs, drawn one after the other; "\n" inside a run breaks the line.
class StyledText {
public:
    StyledText() = default;
    StyledText(std::string text, Font font, Color color) { append(std::move(text), font, color); }

    StyledText& append(std::string text, Font font, Color color)
    {
        runs_.push_back({std::move(text), font, color});
        return *this;
    }
    StyledText& append(const StyledText& other)
    {
        runs_.insert(runs_.end(), other.runs_.begin(), other.runs_.end());
        return *this;
    }

    const std::vector<TextRun>& runs() const { return runs_; }
    // The text of every run, joined.
    std::string string() const
    {
        std::string joined;
        for (const auto& run : runs_)
            joined += run.text;
        return joined;
    }
    bool isEmpty() const { return string().empty(); }

    bool operator==(const StyledText&) const = default;

private:
    std::vector<TextRun> runs_;
};

} // namespace quarn::pdf
