// A label that wraps at its words and inside a word no line holds draws every
// character of its text inside it, at any width from its minimum on: the
// sentences naming a backup folder, and ordinary text in any script.

#include "updater/app/Views/ViewStyle.h"
#include "updater/app/Views/WrappingLabel.h"
#include "updater/app/tests/ViewTestSupport.h"
#include "testing/TextSamples.h"
#include "testing/ThaanaFallback.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarn::updater::views {
namespace {

// The sentence naming the backup folder in each user's home folder.
std::vector<quarn::testing::TextSample> backupFolderNotices()
{
    std::vector<quarn::testing::TextSample> notices;
    for (const testing::HomeFolder& home : testing::homeFolders())
        notices.push_back({home.name, QString::fromStdString("The configurations may no longer be on the drive. They are "
                                                             "kept in the backup folder /Users/" + home.folderName
                                                             + "/QUARN_TESSEL_BACKUP/2026-03-01T09:00:00Z")});
    return notices;
}

class WrappingLabelText : public ::testing::TestWithParam<quarn::testing::TextSample> {
protected:
    // In the kit's typeface, as the screens draw it.
    static void SetUpTestSuite() { kit::QuarnDesignKit::initlize(); }
};

TEST_P(WrappingLabelText, IsDrawnWholeAtAnyWidthFromItsMinimumOn)
{
    quarn::testing::sayWhetherThaanaFallbackIsNameless();
    WrappingLabel label(GetParam().text);
    label.setFont(systemFont(12, Weight::semibold));
    // A layout may make it as narrow as a line of a few letters, however long
    // a word of it: a window holding it keeps its size.
    constexpr int fewLetters = 120;
    EXPECT_LE(label.minimumSizeHint().width(), fewLetters) << "it asks for a line as wide as its longest word";
    // The narrowest, a line of a few letters, and the completion screen's.
    for (const int width : {label.minimumSizeHint().width(), fewLetters, 656}) {
        SCOPED_TRACE(width);
        label.resize(width, label.heightForWidth(width));
        testing::expectDrawsWhole(label, GetParam().text);
    }
}

INSTANTIATE_TEST_SUITE_P(BackupFolders, WrappingLabelText, ::testing::ValuesIn(backupFolderNotices()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Ordinary, WrappingLabelText, ::testing::ValuesIn(quarn::testing::ordinaryTexts()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Thaana, WrappingLabelText, ::testing::ValuesIn(quarn::testing::thaanaTexts()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::updater::views
