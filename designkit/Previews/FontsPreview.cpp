/*
 * Shows one test string in a centred column, one label per pairing of a face with a size. The
 * constructor does all the work: it keeps the string, sets up the layout, and calls a local lambda
 * for the title and then for each pairing in the table.
 */
#include "designkit/Previews/FontsPreview.h"

#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/Metrics.h"

#include <QLabel>
#include <QVBoxLayout>
#include <utility>
#include <vector>

namespace quarn::kit {

FontsPreview::FontsPreview(QString testString, QWidget* parent)
    : QWidget(parent)
    , testString_(std::move(testString))
{
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(Metrics::defaultSpacing);
    stack->setContentsMargins(Metrics::defaultPadding, Metrics::defaultPadding, Metrics::defaultPadding,
                              Metrics::defaultPadding);
    stack->setAlignment(Qt::AlignCenter);

    auto addLine = [&](const QString& text, const QFont& font) {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
        label->setAlignment(Qt::AlignCenter);
        stack->addWidget(label, 0, Qt::AlignHCenter);
    };

    // A default QFont gives the title the application's font rather than one of the kit's faces.
    addLine(tr("Supported Fonts.."), QFont());
    const std::vector<std::pair<QuarnFontType, QuarnFontSize>> samples{
        {QuarnFontType::heavy, QuarnFontSize::t1},         {QuarnFontType::bold, QuarnFontSize::t2},
        {QuarnFontType::semiBold, QuarnFontSize::t3},      {QuarnFontType::medium, QuarnFontSize::h1},
        {QuarnFontType::regular, QuarnFontSize::h2},       {QuarnFontType::light, QuarnFontSize::h3},
        {QuarnFontType::ultraLight, QuarnFontSize::b1},    {QuarnFontType::ultraLight, QuarnFontSize::b2},
        {QuarnFontType::ultraLight, QuarnFontSize::b3},    {QuarnFontType::ultraLight, QuarnFontSize::footnote},
    };
    // The text comes from the member, since the constructor's parameter has been moved from. The
    // kit:: prefix is needed because a plain size would find QWidget::size first.
    for (const auto& [face, fontSize] : samples)
        addLine(testString_, Font::custom(rawValue(face), kit::size(fontSize)));
}

} // namespace quarn::kit
