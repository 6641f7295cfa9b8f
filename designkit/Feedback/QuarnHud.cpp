/*
 * Lays a caller's content widget out full size and floats a translucent panel with a spinner over
 * its middle. The content sits in the layout, while the panel is a plain child placed by hand. A
 * change of the loading flag reaches follow(), which shows or hides the panel and then repositions
 * it; a resize only repositions it. The flag is held by reference, so it has to outlive the
 * widget's use of it.
 */
#include "designkit/Feedback/QuarnHud.h"

#include "designkit/Feedback/RoundedPlate.h"
#include "designkit/Theme/Colors.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/Metrics.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quarn::kit {

namespace {

constexpr int panelSpacing = 16;
constexpr int panelPadding = 16;
constexpr double panelCornerRadius = 16;
constexpr double panelOpacity = 0.5;

} // namespace

QuarnHud::QuarnHud(Binding<bool>& isLoading, std::optional<QString> text,
                   SpinningProgressIndicator::ControlSize controlSize, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , isLoading_(isLoading)
    , panel_(new RoundedPlate(
          panelCornerRadius,
          [] {
              QColor dim(Qt::black);
              dim.setAlphaF(panelOpacity);
              return dim;
          },
          this))
    , spinner_(new SpinningProgressIndicator(controlSize, panel_))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);

    auto* column = new QVBoxLayout(panel_);
    const int side = panelPadding + Metrics::defaultPadding;
    column->setContentsMargins(side, panelPadding, side, panelPadding);
    column->setSpacing(panelSpacing);
    spinner_->setTint(Color(Qt::white));
    column->addWidget(spinner_, 0, Qt::AlignHCenter);
    // Without a text message_ stays null, so users of message() have to test it.
    if (text) {
        message_ = new QLabel(*text, panel_);
        message_->setTextFormat(Qt::PlainText);
        message_->setFont(Font::custom(QStringLiteral("Poppins-SemiBold"), 20));
        message_->setAlignment(Qt::AlignHCenter);
        applyTint(message_, Color(Qt::white));
        column->addWidget(message_, 0, Qt::AlignHCenter);
    }
    // Ties the panel's size to the layout's size hint, so it cannot be stretched or squeezed.
    column->setSizeConstraint(QLayout::SetFixedSize);

    connect(&isLoading_, &BindingNotifier::changed, this, &QuarnHud::follow);
    // The signal reports later changes only; this call picks up the value the flag has now.
    follow();
}

void QuarnHud::follow()
{
    const bool loading = isLoading_.value();
    panel_->setVisible(loading);
    // A stopped spinner draws nothing; a hidden one need not tick.
    if (loading)
        spinner_->startAnimation();
    else
        spinner_->stopAnimation();
    placePanel();
}

void QuarnHud::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePanel();
}

void QuarnHud::placePanel()
{
    panel_->adjustSize();
    // Both centres are in local coordinates. A 100x80 panel in a 400x300 widget gives (199,149) -
    // (49,39), so its corner lands at (150,110).
    panel_->move(rect().center() - panel_->rect().center());
    // The content joined this widget after the panel was made and would otherwise be stacked above
    // it.
    panel_->raise();
}

QuarnHudPreview::QuarnHudPreview(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Metrics::defaultPadding, Metrics::defaultPadding, Metrics::defaultPadding,
                               Metrics::defaultPadding);
    const std::optional<QString> texts[] = {std::nullopt, QStringLiteral("Deleting something...")};
    for (const std::optional<QString>& text : texts) {
        auto* background = new QWidget;
        appBackground(background);
        background->setMinimumSize(200, 160);
        background->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); // takes the width offered
        column->addWidget(
            new QuarnHud(alwaysLoading_, text, SpinningProgressIndicator::ControlSize::regular, background));
    }
}

} // namespace quarn::kit
