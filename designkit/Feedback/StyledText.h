#pragma once

#include <QFont>
#include <QWidget>
#include <optional>
#include <vector>

class QTextDocument;

namespace quarn::kit {

// Text in runs, each with its own font or none (the view's own). Runs are
// plain text: nothing in them is ever read as markup.
struct StyledText {
    struct Run {
        QString text;
        std::optional<QFont> font;
    };
    std::vector<Run> runs;

    QString plainText() const;
};

// Draws a StyledText run by run, lines centred, wrapping to its width.
class StyledTextLabel : public QWidget {
    Q_OBJECT
public:
    explicit StyledTextLabel(const StyledText& text, QWidget* parent = nullptr);

    QString plainText() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTextDocument* document_;
};

} // namespace quarn::kit
