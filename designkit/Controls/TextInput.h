#pragma once

#include "designkit/Theme/Colors.h"

class QLineEdit;
class QPlainTextEdit;

namespace quarn::kit {

// Strips the platform's own frame, fill and focus ring from a text input, so
// that the kit's outline around it is its only border, and colours its text
// `textColor` and its prompt Color::appPlaceholder(), following the scheme.
// Disabled, both are drawn fainter but still legible.
void makePlainTextInput(QLineEdit* input, const Color& textColor);
void makePlainTextInput(QPlainTextEdit* editor, const Color& textColor);

// What a disabled input draws its text and its prompt in: translucent, over
// whatever lies behind the input.
Color disabledTextColor(const Color& textColor);
Color disabledPlaceholderColor();

} // namespace quarn::kit
