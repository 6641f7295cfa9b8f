#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Controls/FileChooser.h"
#include "designkit/Controls/QuarnBrowseFieldModel.h"

#include <QWidget>
#include <filesystem>
#include <memory>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QStackedWidget;

namespace quarn::kit {

class FieldBox;
class FieldCaption;

// Whether the external-drive warning shows: the model allows it, a path is
// chosen, and the path does not lie inside `volumesFolder` (the Mac's
// "/Volumes"; compared as text, case-sensitive, untrimmed).
bool showsExternalDriveWarning(const QuarnBrowseFieldModel& model, const std::filesystem::path& volumesFolder);

// The kit's field for choosing a file or folder over a bound
// QuarnBrowseFieldModel: an optional caption, a box with the chosen path
// (truncated at its head) and a browse button, and a message line that shows
// the error, else the external-drive warning, else nothing. The browse button
// runs `chooser`; a confirmed choice hides the error and stores the path, a
// cancelled one changes nothing.
class QuarnBrowseField : public QWidget {
    Q_OBJECT
public:
    QuarnBrowseField(Binding<QuarnBrowseFieldModel>& model,
                     std::shared_ptr<FileChooser> chooser = std::make_shared<DialogFileChooser>(),
                     std::filesystem::path volumesFolder = defaultVolumesFolder(), QWidget* parent = nullptr);

    // Where the running Mac mounts its volumes.
    static std::filesystem::path defaultVolumesFolder();

    FieldCaption* caption() const { return caption_; }
    FieldBox* box() const { return box_; }
    QLabel* pathLabel() const { return pathLabel_; }
    QAbstractButton* browseButton() const { return browseButton_; }
    QLabel* errorLine() const { return errorLine_; }
    QLabel* warningLine() const { return warningLine_; }
    // The error line, the warning row or an empty page: the one shown.
    QWidget* shownMessage() const;

private:
    void refresh();
    void browse();

    Binding<QuarnBrowseFieldModel>& model_;
    std::shared_ptr<FileChooser> chooser_;
    std::filesystem::path volumesFolder_;
    QBoxLayout* layout_;
    FieldCaption* caption_;
    FieldBox* box_;
    QLabel* pathLabel_;
    QAbstractButton* browseButton_;
    QStackedWidget* message_;
    QLabel* errorLine_;
    QWidget* warningRow_;
    QLabel* warningLine_;
    QWidget* noMessage_;
};

} // namespace quarn::kit
