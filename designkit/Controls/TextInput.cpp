#include "designkit/Controls/TextInput.h"

#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/ColorScheme.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace quarn::kit {

namespace {

void followTextColors(QWidget* input, const Color& textColor)
{
    auto apply = [input, textColor] {
        QPalette palette = input->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Text, textColor.resolved());
            palette.setColor(group, QPalette::PlaceholderText, Color::appPlaceholder().resolved());
        }
        palette.setColor(QPalette::Disabled, QPalette::Text, disabledTextColor(textColor).resolved());
        palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, disabledPlaceholderColor().resolved());
        input->setPalette(palette);
    };
    apply();
    QObject::connect(&ColorSchemeWatcher::shared(), &ColorSchemeWatcher::paletteChanged, input, apply);
}

} // namespace

// Fainter than the enabled colours over whatever lies behind the input (it
// has no fill), each still at 3:1 or more on the kit's backgrounds. The
// platform's disabled colours suit its own field fill and can vanish on ours.
Color disabledTextColor(const Color& textColor)
{
    return withOpacity(textColor, 0.55);
}

Color disabledPlaceholderColor()
{
    return withOpacity(Color::appPlaceholder(), 0.75);
}

void makePlainTextInput(QLineEdit* input, const Color& textColor)
{
    input->setFrame(false);
    input->setAttribute(Qt::WA_MacShowFocusRect, false);
    input->setTextMargins(0, 0, 0, 0);
    followTextColors(input, textColor);
}

void makePlainTextInput(QPlainTextEdit* editor, const Color& textColor)
{
    editor->setFrameShape(QFrame::NoFrame);
    editor->viewport()->setAutoFillBackground(false);
    editor->document()->setDocumentMargin(0);
    followTextColors(editor, textColor);
}

} // namespace quarn::kit
