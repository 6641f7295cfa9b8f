/*
 * Builds the About dialog in code and fills it once from the bundle. The constructor creates and
 * lays out the widgets first, because windowDidLoad() writes into them. Missing bundle entries
 * leave their widget empty instead of failing, so the dialog can open with an incomplete bundle.
 */
#include "image-restore/Windows/AboutWindowController.h"

#include "image-restore/Platform/SystemLog.h"
#include "image-restore/Windows/WindowPlacement.h"

#include <QFile>
#include <QLabel>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace halvex {

namespace {

constexpr int iconSide = 96;

// A key the bundle lacks reads as an empty text.
QString infoText(const Bundle& bundle, std::string_view key)
{
    return QString::fromStdString(bundle.infoValue(key).value_or(std::string()));
}

} // namespace

AboutWindowController::AboutWindowController(const Bundle& bundle, QWidget* parent)
    : QDialog(parent),
      bundle_(bundle),
      iconImageView_(new QLabel),
      appTitleLabel_(new QLabel),
      versionLabel_(new QLabel),
      textView_(new QTextBrowser),
      copyrightLabel_(new QLabel)
{
    iconImageView_->setFixedSize(iconSide, iconSide);
    // The pixmap is stretched to the fixed square, whatever size the icon file has.
    iconImageView_->setScaledContents(true);
    // The texts come from the bundle's files as they are, never read as markup.
    for (QLabel* label : {appTitleLabel_, versionLabel_, copyrightLabel_})
        label->setTextFormat(Qt::PlainText);
    QFont titleFont = appTitleLabel_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    appTitleLabel_->setFont(titleFont);
    // Web links in the credits are not handed to the desktop's browser.
    textView_->setOpenExternalLinks(false);
    copyrightLabel_->setWordWrap(true);

    // The widgets were made without a parent; adding them to this layout makes the dialog own and
    // delete them.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(iconImageView_, 0, Qt::AlignHCenter);
    layout->addWidget(appTitleLabel_, 0, Qt::AlignHCenter);
    layout->addWidget(versionLabel_, 0, Qt::AlignHCenter);
    // The one widget with a stretch factor, so extra height goes to the credits.
    layout->addWidget(textView_, 1);
    layout->addWidget(copyrightLabel_, 0, Qt::AlignHCenter);
    setMinimumSize(360, 380);

    systemLog("AboutWindowController initialized");
    windowDidLoad();
}

void AboutWindowController::windowDidLoad()
{
    setWidgetValuesFromBundle();
    resizeContentToMinimumSize(*this);
}

void AboutWindowController::setWidgetValuesFromBundle()
{
    if (const auto icon = bundle_.pathForResource("AppIcon", "svg"))
        iconImageView_->setPixmap(QPixmap(QString::fromStdString(icon->string())));
    const QString name = infoText(bundle_, "CFBundleName");
    setWindowTitle(tr("About %1").arg(name));
    appTitleLabel_->setText(name);
    // Reads like "Version 1.2 (34)". Both values go into one arg() call, so a "%2" inside the
    // first is not replaced by the second.
    versionLabel_->setText(QStringLiteral("Version %1 (%2)")
                               .arg(infoText(bundle_, "CFBundleShortVersionString"),
                                    infoText(bundle_, "CFBundleVersion")));
    // Qt reads rich text as HTML, so the credits ship as "Credits.html".
    if (const auto credits = bundle_.pathForResource("Credits", "html")) {
        QFile file(QString::fromStdString(credits->string()));
        // A credits file that cannot be opened leaves the view blank.
        if (file.open(QIODevice::ReadOnly))
            textView_->setHtml(QString::fromUtf8(file.readAll()));
    }
    copyrightLabel_->setText(infoText(bundle_, "NSHumanReadableCopyright"));
}

} // namespace halvex
