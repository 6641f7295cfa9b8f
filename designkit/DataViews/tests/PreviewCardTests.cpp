// The information card of a file the previewer cannot show: its name, kind
// and size.

#include "designkit/DataViews/Preview/QLPreviewViewContainer.h"
#include "designkit/DataViews/tests/PreviewTestSupport.h"
#include "testing/TemporaryDirectory.h"
#include "testing/TextSamples.h"
#include "testing/ThaanaFallback.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStackedLayout>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

class ThaanaFileName : public ::testing::TestWithParam<quarn::testing::TextSample> {};

// A file named in Thaana: its card shows the whole name.
TEST_P(ThaanaFileName, IsShownWholeOnTheCard)
{
    quarn::testing::sayWhetherThaanaFallbackIsNameless();
    // As much of the text as a file's name can hold.
    const QString name = GetParam().text.first(std::min<qsizetype>(GetParam().text.size(), 120)) + ".bin";
    const quarn::testing::TemporaryDirectory folder;
    const std::filesystem::path file = folder / name.toStdString();
    testing::writeFile(file, QByteArray("\x7f" "ELF\0\0\1\2", 8));

    QLPreviewViewContainer container;
    container.resize(500, 400);
    container.show();
    QSignalSpy shown(&container, &QLPreviewViewContainer::previewShown);
    container.updatePreview(file);
    ASSERT_TRUE(shown.wait(5000));
    const auto* card = qobject_cast<QLabel*>(container.findChild<QStackedLayout*>()->currentWidget());
    ASSERT_NE(card, nullptr);
    container.grab();
    EXPECT_EQ(card->text().section(u'\n', 0, 0).toStdString(), name.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Thaana, ThaanaFileName, ::testing::ValuesIn(quarn::testing::thaanaTexts()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::kit
