#include "updater/app/ContentView.h"

#include "designkit/Theme/Colors.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/ViewHelpers.h"
#include "updater/core/Constants.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quarn::updater {

namespace {
constexpr QSize placeholderMinimumSize{600, 500};
}

ContentView::ContentView(UpdateOrchestrator& orchestrator, QWidget* parent)
    : QWidget(parent)
    , orchestrator_(orchestrator)
{
    setMinimumSize(placeholderMinimumSize);
    auto* stack = new QVBoxLayout(this);
    auto* title = new QLabel(QString::fromStdString(std::string(Constants::appName)), this);
    title->setFont(kit::Font::semiBold(kit::QuarnFontSize::t2));
    title->setAlignment(Qt::AlignCenter);
    stack->addWidget(title);
    kit::appBackground(this);
}

} // namespace quarn::updater
