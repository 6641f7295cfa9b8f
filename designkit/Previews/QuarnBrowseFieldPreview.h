#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Controls/QuarnBrowseFieldModel.h"

#include <QWidget>

class QPushButton;

namespace quarn::kit {

// Demonstration of QuarnBrowseField: an export folder, a JSON file and
// picture files, and "Print Paths", which writes the three paths to the
// standard output and validates the first two.
class QuarnBrowseFieldPreview : public QWidget {
    Q_OBJECT
public:
    explicit QuarnBrowseFieldPreview(QWidget* parent = nullptr);

    QPushButton* printPathsButton() const { return printPaths_; }

    Binding<QuarnBrowseFieldModel> exportModel;
    Binding<QuarnBrowseFieldModel> jsonModel;
    Binding<QuarnBrowseFieldModel> imageModel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void printPaths();

    QPushButton* printPaths_;
    bool shown_ = false;
};

} // namespace quarn::kit
