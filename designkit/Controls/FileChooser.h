#pragma once

#include "core/Utils/SupportedFileExtensions.h"

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <vector>

namespace quarn::kit {

// What the user may choose.
struct FileChooserRequest {
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    // Where the chooser starts; none leaves it where it was.
    std::optional<std::filesystem::path> directoryURL = std::nullopt;
    // The kinds of file offered; empty offers every file.
    std::vector<SupportedFileExtensions> allowedContentTypes = {};
};

// The open panel behind a browse field. The real one is a dialog; tests give
// a fake, so that no modal window waits for a person.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Runs the chooser to its end. None when it was cancelled; otherwise the
    // chosen path, the first of several, or empty when it reports none.
    virtual std::optional<QString> choose(const FileChooserRequest& request, QWidget* parent) = 0;
};

// Qt's own file dialog (not the desktop's, so it looks and acts alike
// everywhere) set up for `request`. Where both files and folders may be
// chosen, confirming with a folder selected chooses that folder.
class FileChooserDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit FileChooserDialog(const FileChooserRequest& request, QWidget* parent = nullptr);

    void accept() override;

private:
    bool acceptsFilesAndFolders_;
};

// The real chooser: a FileChooserDialog, run modally.
class DialogFileChooser : public FileChooser {
public:
    std::optional<QString> choose(const FileChooserRequest& request, QWidget* parent) override;
};

// The dialog's name filters for `types`: one filter matching every
// extension of them; none when `types` is empty.
QStringList fileNameFilters(const std::vector<SupportedFileExtensions>& types);

} // namespace quarn::kit
