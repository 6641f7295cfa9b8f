#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Controls/QuarnTextfieldModel.h"

#include <QWidget>

namespace quarn::kit {

// Demonstration of QuarnTextfield: a normal, a disabled, a secure, an
// erroneous and a multi-line field.
class QuarnTextFieldPreview : public QWidget {
    Q_OBJECT
public:
    explicit QuarnTextFieldPreview(QWidget* parent = nullptr);

    Binding<QuarnTextfieldModel> normalField;
    Binding<QuarnTextfieldModel> disabledField;
    Binding<QuarnTextfieldModel> secureField;
    Binding<QuarnTextfieldModel> errorField;
    Binding<QuarnTextfieldModel> multilineField;
};

} // namespace quarn::kit
