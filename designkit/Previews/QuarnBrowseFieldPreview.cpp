/*
 * Demonstrates three browse fields, each with its own model, and a button that prints their paths.
 * demoModel builds the models before the constructor body makes the fields from them. The first
 * show puts a starting path into the export model. A click on the button runs printPaths, which
 * reads all three models and then asks two of them to validate themselves.
 */
#include "designkit/Previews/QuarnBrowseFieldPreview.h"

#include "designkit/Controls/FocusRing.h"
#include "designkit/Controls/QuarnBrowseField.h"
#include "designkit/Previews/PreviewSupport.h"
#include "designkit/Theme/Metrics.h"

#include <QLabel>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

namespace quarn::kit {

namespace {

constexpr double defaultButtonRingRadius = 3; // the platform button's corners

QuarnBrowseFieldModel demoModel(QString selectedPath, QString title, QString placeholder,
                                BrowseFieldTitleAlignment alignment,
                                std::optional<std::vector<SupportedFileExtensions>> contentTypes,
                                bool shouldShowWarning)
{
    // The values written out here are the same for all three fields; the parameters carry what
    // differs. Designated initialisers must follow the order in which the model declares its
    // members, so a new entry has to go in at its declared place.
    return QuarnBrowseFieldModel{
        .selectedPath = std::move(selectedPath),
        .title = std::move(title),
        .placeholder = std::move(placeholder),
        .titleAlignment = alignment,
        .buttonTitle = QStringLiteral("Browse"),
        .directoryURL = std::nullopt,
        .allowsDirectorySelection = true,
        .allowsMultipleSelection = false,
        .allowFileSelection = true,
        .allowedContentTypes = std::move(contentTypes),
        .error = QStringLiteral("This field is required."),
        .shouldShowError = false,
        .shouldShowWarning = shouldShowWarning,
    };
}

} // namespace

QuarnBrowseFieldPreview::QuarnBrowseFieldPreview(QWidget* parent)
    : QWidget(parent)
    , exportModel(demoModel({}, QStringLiteral("Export Directory"), QStringLiteral("Choose export directory"),
                            BrowseFieldTitleAlignment::vertical, std::nullopt, true))
    , jsonModel(demoModel({}, QStringLiteral("JSON File"), QStringLiteral("Choose JSON file"),
                          BrowseFieldTitleAlignment::horizontal,
                          std::vector<SupportedFileExtensions>{SupportedFileExtensions::json}, true))
    , imageModel(demoModel(QStringLiteral("hello/hi/how/are/you/hello/hi/how/are/you/hello/hi/how/are/you/hello/hi/how/are"),
                           QStringLiteral("Image Files"), QStringLiteral("Choose image files"),
                           BrowseFieldTitleAlignment::vertical,
                           std::vector<SupportedFileExtensions>{SupportedFileExtensions::jpeg,
                                                                SupportedFileExtensions::png},
                           false))
    , printPaths_(new QPushButton(QStringLiteral("Print Paths"), this))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(24);
    column->setContentsMargins(Metrics::defaultPadding, Metrics::defaultPadding, Metrics::defaultPadding,
                               Metrics::defaultPadding);
    column->addWidget(headlineLabel(QStringLiteral("QuarnBrowseField"), this), 0, Qt::AlignHCenter);
    // Looping over pointers hands the member bindings themselves to the fields, not copies made
    // for the loop. Each field gets its own file chooser.
    for (Binding<QuarnBrowseFieldModel>* model : {&exportModel, &jsonModel, &imageModel})
        column->addWidget(new QuarnBrowseField(*model, std::make_shared<DialogFileChooser>(),
                                               QuarnBrowseField::defaultVolumesFolder(), this));
    column->addSpacing(Metrics::defaultPadding);
    printPaths_->setDefault(true);
    // The platform draws its default button outlined as if focused, so its
    // own look never shows the focus: the kit's ring does.
    FocusRing::attach(printPaths_, defaultButtonRingRadius);
    column->addWidget(printPaths_, 0, Qt::AlignHCenter);
    connect(printPaths_, &QPushButton::clicked, this, &QuarnBrowseFieldPreview::printPaths);
}

void QuarnBrowseFieldPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget is shown again. The flag limits the preset to the
    // first one, so a path chosen later is not replaced by /Volumes when the view is hidden and
    // reopened.
    if (shown_)
        return;
    shown_ = true;
    exportModel.modify([](QuarnBrowseFieldModel& model) { model.selectedPath = QStringLiteral("/Volumes"); });
}

void QuarnBrowseFieldPreview::printPaths()
{
    QTextStream out(stdout);
    // The paths are put into the stream before validation, so the output holds them as they stood
    // at the click. The stream flushes when it goes out of scope at the end of the method.
    out << "exportPath: " << exportModel.value().selectedPath << '\n'
        << "jsonFilePath: " << jsonModel.value().selectedPath << '\n'
        << "imagePath: " << imageModel.value().selectedPath << "\n\n";
    // The image model is printed but not validated.
    exportModel.modify([](QuarnBrowseFieldModel& model) { model.validateInput(); });
    jsonModel.modify([](QuarnBrowseFieldModel& model) { model.validateInput(); });
}

} // namespace quarn::kit
