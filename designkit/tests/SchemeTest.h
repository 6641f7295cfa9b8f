#pragma once

#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/KitTestSupport.h"

#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace quarn::kit::test {

enum class Scheme { light, dark };

// Keeps `image` as <build>/screenshots/designkit/<name>-light.png (or -dark).
inline void keepScreenshot(const QImage& image, const std::string& name, Scheme scheme)
{
    const std::filesystem::path folder = std::filesystem::path(QUARN_BINARY_DIR) / "screenshots" / "designkit";
    std::filesystem::create_directories(folder);
    const std::string file = name + (scheme == Scheme::dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(image.save(QString::fromStdString((folder / file).string())));
}

// A test that runs once in each colour scheme, with the application's
// palette set to that scheme's for its length.
class SchemeTest : public ::testing::TestWithParam<Scheme> {
protected:
    void SetUp() override
    {
        registerKitFonts();
        palette_ = std::make_unique<ApplicationPalette>(GetParam() == Scheme::dark ? darkPalette() : lightPalette());
    }
    void TearDown() override { palette_.reset(); }

    void keepScreenshot(const QImage& image, const std::string& name) const
    {
        test::keepScreenshot(image, name, GetParam());
    }

private:
    std::unique_ptr<ApplicationPalette> palette_;
};

inline std::string schemeName(const ::testing::TestParamInfo<Scheme>& info)
{
    return info.param == Scheme::dark ? "Dark" : "Light";
}

} // namespace quarn::kit::test
