#include "designkit/Controls/FileChooser.h"

#include <QFileDialog>
#include <QFileInfo>

namespace quarn::kit {

namespace {

// Lets the confirm button take a selected folder where files and folders
// are both allowed; Qt's dialog would step into it instead.
class ChooserDialog : public QFileDialog {
public:
    ChooserDialog(QWidget* parent, bool acceptsFolders)
        : QFileDialog(parent)
        , acceptsFolders_(acceptsFolders)
    {
    }

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (acceptsFolders_ && chosen.size() == 1 && QFileInfo(chosen.first()).isDir()) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    bool acceptsFolders_;
};

QStringList patterns(SupportedFileExtensions type)
{
    const QString extension = QString::fromUtf8(rawValue(type).data(), static_cast<qsizetype>(rawValue(type).size()));
    QStringList result{QStringLiteral("*.") + extension};
    // A JPEG picture is as often named .jpg.
    if (type == SupportedFileExtensions::jpeg)
        result << QStringLiteral("*.jpg");
    return result;
}

} // namespace

QStringList nameFilters(const std::vector<SupportedFileExtensions>& types)
{
    if (types.empty())
        return {};
    QStringList all;
    for (SupportedFileExtensions type : types)
        all << patterns(type);
    all.removeDuplicates();
    return {QStringLiteral("Allowed files (%1)").arg(all.join(QLatin1Char(' ')))};
}

std::optional<QString> DialogFileChooser::choose(const FileChooserRequest& request, QWidget* parent)
{
    const bool filesAndFolders = request.canChooseFiles && request.canChooseDirectories;
    ChooserDialog dialog(parent, filesAndFolders);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (request.canChooseDirectories && !request.canChooseFiles) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (request.directoryURL)
        dialog.setDirectory(QString::fromStdString(request.directoryURL->string()));
    if (const QStringList filters = nameFilters(request.allowedContentTypes); !filters.isEmpty())
        dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles().value(0);
}

} // namespace quarn::kit
