#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/DataViews/Preview/PreviewContent.h"

#include <QString>
#include <QWidget>

#include <filesystem>
#include <optional>

namespace quarn::kit {

class QLPreviewViewContainer;

// The inline preview as a layout places it: bound to the file to show (the
// caller's), it owns one QLPreviewViewContainer and asks it for the bound file
// at once and again on every change of the binding.
class QLPreviewViewWrapper : public QWidget {
    Q_OBJECT
public:
    // Which file the previewer shows, and under which title.
    struct PreviewItem {
        explicit PreviewItem(std::filesystem::path url, std::optional<QString> title = std::nullopt)
            : previewItemURL(std::move(url))
            , previewItemTitle(std::move(title))
        {
        }

        std::filesystem::path previewItemURL;
        std::optional<QString> previewItemTitle;
    };

    // `url` must outlive the wrapper.
    explicit QLPreviewViewWrapper(Binding<std::optional<std::filesystem::path>>& url, QWidget* parent = nullptr,
                                  PreviewLoader loader = &PreviewContent::load);

    QLPreviewViewContainer* container() const { return container_; }

private:
    void requestBoundFile();

    Binding<std::optional<std::filesystem::path>>& url_;
    QLPreviewViewContainer* container_;
};

} // namespace quarn::kit
