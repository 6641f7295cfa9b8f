/*
 * Shows five dropdowns that differ in kind, width, error, disabled state and trailing action. The
 * short constructor passes no selection and the mock options to the full one, which stores them
 * and describes the variants in a local table. One loop then turns each table row into a Dropdown,
 * keeps its pointer in dropdowns_ and adds it to the column. All five are given the same options
 * and the same selection member.
 */
#include "designkit/Previews/QuarnDropdownPreview.h"

#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/QuarnDropdown.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Previews/PreviewSupport.h"
#include "designkit/Theme/Metrics.h"

#include <QLabel>
#include <QTextStream>
#include <QVBoxLayout>

namespace quarn::kit {

namespace {

constexpr int dropdownSpacing = 30;
constexpr double wideList = 400;
constexpr double optionActionSize = 20;

} // namespace

QuarnDropdownPreview::QuarnDropdownPreview(QWidget* parent)
    : QuarnDropdownPreview(std::nullopt, DropdownOption::mockOptions(), parent)
{
}

QuarnDropdownPreview::QuarnDropdownPreview(std::optional<DropdownOption> selectedOption,
                                           std::vector<DropdownOption> options, QWidget* parent)
    : QWidget(parent)
    , selectedOption(std::move(selectedOption))
    , options_(std::move(options))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(Metrics::defaultSpacing);
    column->setContentsMargins(Metrics::defaultPadding, Metrics::defaultPadding, Metrics::defaultPadding,
                               Metrics::defaultPadding);
    column->addWidget(headlineLabel(QStringLiteral("QuarnDropDown"), this), 0, Qt::AlignHCenter);

    // Makes the trailing widget for one option: a red button that prints the option's title when
    // clicked. It is created without a parent, so the caller has to place it in a widget tree.
    const auto optionAction = [](const DropdownOption& option) -> QWidget* {
        auto* button = new AssetButton(systemSymbol(QStringLiteral("minus.circle")), optionActionSize,
                                       optionActionSize, SystemColor::red());
        // The title is copied into the handler because a click comes long after this call, when
        // the option reference may no longer be valid. Naming the button as context ends the
        // connection with it.
        QObject::connect(button, &QAbstractButton::clicked, button, [title = option.title()] {
            QTextStream(stdout) << QString::fromStdString(title) << '\n';
        });
        return button;
    };
    struct Demo {
        std::optional<QString> title;
        QString placeholder;
        DropdownType type;
        std::optional<double> popoverWidth;
        bool showError;
        bool isDisabled;
        Dropdown::TrailingView trailingView;
    };
    const QString sheetOption = QStringLiteral("Select Sheet Option");
    const QString popover = QStringLiteral("Popover Dropdown");
    // The rows are, in order, a plain sheet, a disabled sheet, a popover without a set width, a
    // popover showing its error, and one with the option action. An empty last entry means no
    // trailing view.
    const std::array<Demo, 5> demos{{
        {sheetOption, sheetOption, DropdownType::sheet, wideList, false, false, {}},
        {sheetOption, sheetOption, DropdownType::sheet, wideList, false, true, {}},
        {std::nullopt, popover, DropdownType::popover, std::nullopt, false, false, {}},
        {std::nullopt, popover, DropdownType::popover, wideList, true, false, {}},
        {std::nullopt, QStringLiteral("Popover Dropdown with option action"), DropdownType::popover, wideList, false,
         false, optionAction},
    }};

    auto* dropdowns = new QVBoxLayout;
    dropdowns->setSpacing(dropdownSpacing);
    // The index ties a table row to its slot, so dropdowns_ must have at least as many slots as
    // the table has rows.
    for (std::size_t index = 0; index < demos.size(); ++index) {
        const Demo& demo = demos[index];
        // The this-> is essential: the constructor's parameter has the same name and has already
        // been moved from, so the bare name would pass on the emptied parameter instead of the
        // member.
        dropdowns_[index] = new Dropdown(demo.title, demo.placeholder, options_, this->selectedOption, noChosenOptions_,
                                         demo.type, Dropdown::unboundedWidth, std::nullopt, demo.popoverWidth,
                                         demo.showError ? constantTrue_ : constantFalse_,
                                         demo.isDisabled ? constantTrue_ : constantFalse_, false,
                                         demo.trailingView, this);
        dropdowns->addWidget(dropdowns_[index]);
    }
    column->addLayout(dropdowns);
    // The stretch takes up spare height, keeping the dropdowns together at the top.
    column->addStretch();
}

} // namespace quarn::kit
