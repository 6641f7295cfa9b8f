#include "designkit/Controls/TextInput.h"

#include "designkit/Theme/ColorScheme.h"

#include <QApplication>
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
        // A disabled input looks as the platform draws one.
        const QPalette platform = QApplication::palette(input);
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::PlaceholderText})
            palette.setColor(QPalette::Disabled, role, platform.color(QPalette::Disabled, role));
        input->setPalette(palette);
    };
    apply();
    QObject::connect(&ColorSchemeWatcher::shared(), &ColorSchemeWatcher::paletteChanged, input, apply);
}

} // namespace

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
