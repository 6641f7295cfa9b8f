/*
 * Shows a bound model as a caption, a path box and a message line, and writes the user's choice
 * back to it. A click runs browse(), which asks the chooser and modifies the model; the binding's
 * change signal then leads to refresh(), which sets the widgets from the model. No widget is
 * updated directly by browse(). The constructor ends with a refresh() of its own, which gives the
 * widgets their first content. The binding is held by reference, so it must outlive the field.
 */
#include "designkit/Controls/QuarnBrowseField.h"

#include "designkit/Controls/FocusRing.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/BoundedText.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/Metrics.h"
#include "platform/HostPaths.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>

namespace quarn::kit {

namespace {

constexpr int messageLineHeight = 20;
constexpr int messageSpacing = 4;
constexpr int warningSpacing = 8;
constexpr int buttonPadding = 16;
constexpr int horizontalCaptionBottomPadding = 18;
constexpr double warningIconSize = 12;

// One line of text that, too long for its room, loses its beginning, so the
// end of a path stays readable.
class HeadTruncatedLabel : public QLabel {
public:
    using QLabel::QLabel;

    // With no minimum width the layout may make the label narrower than its text. QLabel's own
    // hint would let a long path force the whole field wider.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        painter.setPen(palette().color(QPalette::WindowText));
        // Both steps keep the end of the text: boundedLine cuts a long path down first, so that
        // elidedText has little to measure, and ElideLeft then puts the ellipsis in front.
        painter.drawText(area, Qt::AlignLeading | Qt::AlignVCenter,
                         fontMetrics().elidedText(boundedLine(text(), fontMetrics(), area.width(), KeptEnd::tail),
                                                  Qt::ElideLeft, area.width()));
    }
};

// The box's divider, in the colour of the box's outline.
class Divider : public QWidget {
public:
    explicit Divider(FieldBox* box)
        : QWidget(box)
        , box_(box)
    {
        setFixedWidth(static_cast<int>(Metrics::Width::divider));
    }

protected:
    // The colour is asked of the box at each paint, so the divider has no error state of its own
    // to keep in step.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), box_->outlineColor().resolved()); }

private:
    FieldBox* box_;
};

// A plain text button as high as the box; its whole area takes the click.
class BrowseButton : public QAbstractButton {
public:
    explicit BrowseButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFont(Font::regular(QuarnFontSize::b2));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        FocusRing::attach(this, FocusRing::capsule);
    }

    QSize sizeHint() const override
    {
        // The padding counts once for each side: a title 50 wide asks for 50 + 2 * 16 = 82. The
        // height is only that of the font, as the size policy lets the layout stretch the button
        // to the box.
        return QSize(fontMetrics().horizontalAdvance(boundedText(text(), lineTextBound)) + 2 * buttonPadding,
                     fontMetrics().height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(Color::textPrimary().resolved());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, boundedLine(text(), fontMetrics(), width()));
    }
};

} // namespace

bool showsExternalDriveWarning(const QuarnBrowseFieldModel& model, const std::filesystem::path& volumesFolder)
{
    // Joining an empty name adds a trailing slash, so only whole folder names match. With
    // "/Volumes" the prefix is "/Volumes/": "/Volumes/Disk/a" gives no warning, while
    // "/VolumesOld/a" and "/Volumes" itself do.
    const QString volumesPrefix = QString::fromStdString((volumesFolder / "").generic_string());
    return model.shouldShowWarning && !model.selectedPath.isEmpty() &&
           !model.selectedPath.startsWith(volumesPrefix, Qt::CaseSensitive);
}

std::filesystem::path QuarnBrowseField::defaultVolumesFolder()
{
    return platform::HostPaths::volumesFolder();
}

QuarnBrowseField::QuarnBrowseField(Binding<QuarnBrowseFieldModel>& model, std::shared_ptr<FileChooser> chooser,
                                   std::filesystem::path volumesFolder, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , chooser_(std::move(chooser))
    , volumesFolder_(std::move(volumesFolder))
    , layout_(new QBoxLayout(QBoxLayout::TopToBottom, this))
    , caption_(new FieldCaption(this))
    , box_(new FieldBox(this))
    , pathLabel_(new HeadTruncatedLabel(box_))
    , browseButton_(new BrowseButton(box_))
    , message_(new QStackedWidget(this))
    , errorLine_(new QLabel(message_))
    , warningRow_(new QWidget(message_))
    , warningLine_(new QLabel(warningRow_))
    , noMessage_(new QWidget(message_))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(static_cast<int>(Metrics::SpacingBetween::inputFieldTitleAndField));
    layout_->addWidget(caption_, 0, Qt::AlignTop);

    auto* fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(messageSpacing);
    layout_->addLayout(fieldColumn, 1);

    auto* boxRow = new QHBoxLayout(box_);
    boxRow->setContentsMargins(0, 0, 0, 0);
    boxRow->setSpacing(0);
    pathLabel_->setContentsMargins(Metrics::defaultPadding, 0, Metrics::defaultPadding, 0);
    pathLabel_->setFont(Font::regular(QuarnFontSize::b2));
    boxRow->addWidget(pathLabel_, 1);
    boxRow->addWidget(new Divider(box_));
    boxRow->addWidget(browseButton_);
    fieldColumn->addWidget(box_);

    // The height is fixed so that the field does not grow or shrink, and move what lies below it,
    // as messages come and go.
    message_->setFixedHeight(messageLineHeight);
    setLabelText(errorLine_, QString(), SystemFont::caption(), formFieldRed());
    auto* warningLayout = new QHBoxLayout(warningRow_);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->setSpacing(warningSpacing);
    warningLayout->addWidget(new QuarnAsset(systemSymbol(QStringLiteral("exclamationmark.circle.fill")), true,
                                            std::nullopt, warningIconSize, Color::warningColor(), ContentMode::fit,
                                            warningRow_));
    setLabelText(warningLine_, QString(), SystemFont::caption(), Color::warningColor());
    warningLayout->addWidget(warningLine_, 1);
    message_->addWidget(errorLine_);
    message_->addWidget(warningRow_);
    // A stacked widget shows one of its pages at a time, so showing no message takes a blank page.
    message_->addWidget(noMessage_);
    fieldColumn->addWidget(message_);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(browseButton_, &QAbstractButton::clicked, this, &QuarnBrowseField::browse);
    connect(&model_, &BindingNotifier::changed, this, &QuarnBrowseField::refresh);
    refresh();
}

QWidget* QuarnBrowseField::shownMessage() const
{
    return message_->currentWidget();
}

void QuarnBrowseField::browse()
{
    const QuarnBrowseFieldModel& model = model_.value();
    const FileChooserRequest request{
        .canChooseFiles = model.allowFileSelection,
        .canChooseDirectories = model.allowsDirectorySelection,
        .allowsMultipleSelection = model.allowsMultipleSelection,
        .directoryURL = model.directoryURL,
        .allowedContentTypes = model.allowedContentTypes.value_or(std::vector<SupportedFileExtensions>{}),
    };
    // The chooser answers before the model is touched, so a cancelled choice leaves nothing to
    // undo.
    const std::optional<QString> chosen = chooser_->choose(request, this);
    if (!chosen)
        return;
    model_.modify([&](QuarnBrowseFieldModel& field) {
        // Only the flag is cleared; the error text stays in the model for the next time it is
        // needed.
        field.shouldShowError = false;
        field.selectedPath = *chosen;
    });
}

void QuarnBrowseField::refresh()
{
    const QuarnBrowseFieldModel& model = model_.value();
    const bool horizontal = model.titleAlignment == BrowseFieldTitleAlignment::horizontal;
    // One layout serves both alignments: turning its direction puts the caption above or beside
    // the box without rebuilding anything.
    layout_->setDirection(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    caption_->setContentsMargins(0, 0, 0, horizontal ? horizontalCaptionBottomPadding : 0);
    caption_->setVisible(model.title.has_value());
    caption_->setTitle(model.title.value_or(QString()));
    caption_->setRequiredMarkVisible(true);

    // Emptiness is tested untrimmed, unlike in validateInput(): a path of spaces counts as a path
    // here and does not bring up the placeholder.
    const bool empty = model.selectedPath.isEmpty();
    // The label lays out and draws only the end of a path that could fill it.
    setLabelText(pathLabel_, empty ? model.placeholder : boundedText(model.selectedPath, lineTextBound, KeptEnd::tail),
                 Font::regular(QuarnFontSize::b2),
                 empty ? Color::appPlaceholder() : Color::textPrimary());
    browseButton_->setText(model.buttonTitle);
    // The button's width is fixed to its size hint, which depends on the title, so the layout has
    // to measure it again.
    browseButton_->updateGeometry();
    box_->setShowsError(model.shouldShowError); // repaints the divider with the outline

    errorLine_->setText(model.error);
    warningLine_->setText(model.warning);
    // The flag alone selects the error page, whatever the error text is, and it goes before the
    // warning. Both texts are set beforehand, so the page that comes up is already current.
    if (model.shouldShowError)
        message_->setCurrentWidget(errorLine_);
    else if (showsExternalDriveWarning(model, volumesFolder_))
        message_->setCurrentWidget(warningRow_);
    else
        message_->setCurrentWidget(noMessage_);
}

} // namespace quarn::kit
