#pragma once

#include "designkit/DataViews/Preview/PreviewContent.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

namespace quarn::kit {

// The inline previewer: shows one local file, decoded on a worker thread. Of
// overlapping requests only the newest can reach the screen; a request whose
// file is missing leaves the previous preview in place.
class QLPreviewViewContainer : public QWidget {
    Q_OBJECT
public:
    using Loader = std::function<PreviewContent(const std::filesystem::path& file, QSize bounds)>;

    explicit QLPreviewViewContainer(QWidget* parent = nullptr, Loader loader = &PreviewContent::load);

    // Asks for `url`; the same URL as the last request does nothing.
    void updatePreview(const std::optional<std::filesystem::path>& url);

    // What is on show; nothing before the first preview.
    const std::optional<PreviewContent>& shownContent() const { return shown_; }
    const std::optional<std::filesystem::path>& shownURL() const { return shownURL_; }

signals:
    // After a decoded preview has replaced what was on show.
    void previewShown();

private:
    void show(const std::filesystem::path& url, PreviewContent content);

    Loader loader_;
    std::optional<std::filesystem::path> currentURL_;
    std::optional<std::filesystem::path> shownURL_;
    std::optional<PreviewContent> shown_;
    QStackedLayout* pages_;
    QLabel* picture_;
    QPlainTextEdit* text_;
    QLabel* card_;
};

} // namespace quarn::kit
