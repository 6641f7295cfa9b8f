#pragma once

#include <QFont>
#include <QLabel>
#include <QTextOption>

#include <optional>

class QTextDocument;

namespace quarn::updater::views {

// A label of plain text, selectable by mouse, wrapped at its words and, inside
// a word that no line holds, such as a long path, anywhere: every character
// is shown at any width from its minimum on. It draws through a text document
// of its own, which QLabel sets to wrap at words alone each time it lays it
// out anew; the label sets it back at once, so the sizes QLabel measures in
// that document are those of what it draws.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr QTextOption::WrapMode wrapMode = QTextOption::WrapAtWordBoundaryOrAnywhere;

    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

    // As narrow as its text can be laid out without a line wider than the
    // label: a document narrower than a character keeps a word whole rather
    // than break it, and QLabel's own minimum is as wide as the widest word.
    QSize minimumSizeHint() const override;

protected:
    // Gives `document` the label's text, font, alignment and wrap mode and no
    // margin, so that laid out at a width it takes the lines the label draws
    // at that width.
    void holdTextAsDrawn(QTextDocument& document) const;

private:
    int narrowestWidth() const;

    struct Narrowest {
        QString text;
        QFont font;
        int width;
    };
    mutable std::optional<Narrowest> narrowest_;
};

} // namespace quarn::updater::views
