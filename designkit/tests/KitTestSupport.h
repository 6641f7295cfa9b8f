#pragma once

#include "designkit/Theme/Colors.h"
#include "designkit/Theme/KitBundle.h"
#include "testing/TemporaryDirectory.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace quarn::kit::test {

inline void writeFile(const std::filesystem::path& path, const std::string& content)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A bundle folder of our own making in a temporary folder.
class ScratchBundle {
public:
    ScratchBundle() { std::filesystem::create_directories(root()); }

    std::filesystem::path root() const { return directory_ / "Scratch.bundle"; }
    Bundle bundle() const { return *Bundle::at(root()); }
    void add(const std::filesystem::path& relative, const std::string& content) { writeFile(root() / relative, content); }

private:
    quarn::testing::TemporaryDirectory directory_;
};

inline bool isFullyTransparent(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) != 0)
                return false;
    return true;
}

// Sets the application palette for one test and puts the old one back.
class ApplicationPalette {
public:
    explicit ApplicationPalette(const QPalette& palette) : saved_(QApplication::palette()) { QApplication::setPalette(palette); }
    ~ApplicationPalette() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

inline QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::WindowText, Qt::white);
    return palette;
}

inline QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xec, 0xec, 0xec));
    palette.setColor(QPalette::WindowText, Qt::black);
    return palette;
}

// `top` laid over the opaque `bottom`, blended as the painter blends them.
inline QColor over(const QColor& top, const QColor& bottom)
{
    const double alpha = top.alphaF();
    auto mix = [alpha](double upper, double lower) { return upper * alpha + lower * (1 - alpha); };
    return QColor::fromRgbF(static_cast<float>(mix(top.redF(), bottom.redF())),
                            static_cast<float>(mix(top.greenF(), bottom.greenF())),
                            static_cast<float>(mix(top.blueF(), bottom.blueF())));
}

// The strongest contrast that any pixel of `area` in `image` makes with
// `background`: for text, that of its glyphs' full colour.
inline double strongestContrast(const QImage& image, QRect area, const QColor& background)
{
    area = area.intersected(image.rect());
    double strongest = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, contrastRatio(image.pixelColor(x, y), background));
    return strongest;
}

// The colour that most pixels of `area` in `image` have: what lies behind a
// text or an icon drawn there.
inline QColor commonestColor(const QImage& image, QRect area)
{
    area = area.intersected(image.rect());
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    const auto commonest = std::max_element(counts.begin(), counts.end(),
                                            [](const auto& one, const auto& other) { return one.second < other.second; });
    return commonest == counts.end() ? QColor() : QColor::fromRgb(commonest->first);
}

// The strongest contrast that the text or icon drawn in `area` makes with
// the colour behind it, as drawn.
inline double contrastAsDrawn(const QImage& image, QRect area)
{
    return strongestContrast(image, area, commonestColor(image, area));
}

} // namespace quarn::kit::test
