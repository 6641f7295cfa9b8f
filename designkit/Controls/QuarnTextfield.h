#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Controls/QuarnTextfieldModel.h"

#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace quarn::kit {

class AssetButton;
class FieldBox;
class FieldCaption;
class Popover;

// The kit's labelled text input over a bound QuarnTextfieldModel: a caption
// row (title, required mark, info icon with its help popover), then a
// one-line input with its error line, masked with an eye toggle when secure,
// or a multi-line editor. It writes back only `text` (each edit) and
// `showPassword` (the toggle); validation is the owner's call.
class QuarnTextfield : public QWidget {
    Q_OBJECT
public:
    explicit QuarnTextfield(Binding<QuarnTextfieldModel>& model, QWidget* parent = nullptr);

    // Whether the help popover is open.
    bool shouldShowUserInfo() const { return shouldShowUserInfo_; }

    FieldCaption* caption() const { return caption_; }
    AssetButton* infoButton() const { return infoButton_; }
    QFrame* userInfoPopover() const;
    FieldBox* lineBox() const { return lineBox_; }
    QLineEdit* lineInput() const { return lineInput_; }
    AssetButton* passwordToggle() const { return passwordToggle_; }
    QLabel* errorLine() const { return errorLine_; }
    FieldBox* editorBox() const { return editorBox_; }
    QPlainTextEdit* editor() const { return editor_; }

private:
    void refresh();
    void showUserInfo();

    Binding<QuarnTextfieldModel>& model_;
    bool shouldShowUserInfo_ = false;
    FieldCaption* caption_;
    AssetButton* infoButton_;
    Popover* popover_ = nullptr;
    QLabel* popoverText_ = nullptr;
    QWidget* linePart_;
    FieldBox* lineBox_;
    QLineEdit* lineInput_;
    AssetButton* passwordToggle_;
    QLabel* errorLine_;
    FieldBox* editorBox_;
    QPlainTextEdit* editor_;
};

} // namespace quarn::kit
