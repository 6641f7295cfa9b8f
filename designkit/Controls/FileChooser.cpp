/*
 * Turns a FileChooserRequest into a configured Qt dialog and runs it modally. choose() builds the
 * dialog, waits for it to close and reads the selection, while accept() decides whether confirming
 * a folder ends the dialog.
 */
#include "designkit/Controls/FileChooser.h"

#include <QFileDialog>
#include <QFileInfo>

namespace quarn::kit {

namespace {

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

QStringList fileNameFilters(const std::vector<SupportedFileExtensions>& types)
{
    if (types.empty())
        return {};
    QStringList all;
    for (SupportedFileExtensions type : types)
        all << patterns(type);
    // A type listed twice adds its patterns twice; each is kept once.
    all.removeDuplicates();
    return {QStringLiteral("Allowed files (%1)").arg(all.join(QLatin1Char(' ')))};
}

FileChooserDialog::FileChooserDialog(const FileChooserRequest& request, QWidget* parent)
    : QFileDialog(parent)
    , acceptsFilesAndFolders_(request.canChooseFiles && request.canChooseDirectories)
{
    setOption(QFileDialog::DontUseNativeDialog);
    // Multiple selection counts only in the file modes. When files and folders are both allowed, a
    // file mode is used and accept() deals with the folder.
    if (request.canChooseDirectories && !request.canChooseFiles) {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly);
    } else {
        setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (request.directoryURL)
        setDirectory(QString::fromStdString(request.directoryURL->string()));
    if (const QStringList filters = fileNameFilters(request.allowedContentTypes); !filters.isEmpty())
        setNameFilters(filters);
}

void FileChooserDialog::accept()
{
    // Qt's dialog would step into a selected folder instead of choosing it.
    const QStringList chosen = selectedFiles();
    if (acceptsFilesAndFolders_ && chosen.size() == 1 && QFileInfo(chosen.first()).isDir()) {
        // Skips QFileDialog's accept() and so the selection signals it sends; choose() reads
        // selectedFiles() instead.
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

std::optional<QString> DialogFileChooser::choose(const FileChooserRequest& request, QWidget* parent)
{
    FileChooserDialog dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // value(0) gives an empty string for an empty list, where first() would be invalid.
    return dialog.selectedFiles().value(0);
}

} // namespace quarn::kit
