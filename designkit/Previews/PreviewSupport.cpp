/*
 * Builds the caption labels that the demonstration views share, in plain text so that markup is
 * shown literally.
 */
#include "designkit/Previews/PreviewSupport.h"

#include "designkit/Controls/SystemStyle.h"

#include <QLabel>

namespace quarn::kit {

QLabel* headlineLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(SystemFont::headline());
    return label;
}

} // namespace quarn::kit
