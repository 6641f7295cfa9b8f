#pragma once

#include "core/Utils/SupportedFileExtensions.h"
#include "designkit/Theme/KitDefaults.h"

#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

namespace quarn::kit {

enum class BrowseFieldTitleAlignment { vertical, horizontal };

// The value of a browse field: a chosen path and how it may be chosen.
// Owners share it with a QuarnBrowseField through a Binding.
struct QuarnBrowseFieldModel {
    QString selectedPath;
    std::optional<QString> title;
    QString placeholder;
    BrowseFieldTitleAlignment titleAlignment = BrowseFieldTitleAlignment::vertical;
    QString buttonTitle;
    std::optional<std::filesystem::path> directoryURL;
    bool allowsDirectorySelection = false;
    bool allowsMultipleSelection = false;
    bool allowFileSelection = false;
    // The kinds of file that may be chosen; none, or an empty list, allows all.
    std::optional<std::vector<SupportedFileExtensions>> allowedContentTypes;
    QString error = KitDefaults::requiredFieldError;
    bool shouldShowError = false;
    QString warning = KitDefaults::externalDriveWarning;
    bool shouldShowWarning = true;

    // Hides the error, then shows it and answers false when the path is only
    // white space. The path and the error text are left as they are.
    bool validateInput();
    // Shows or hides the error and stores `message` either way.
    void setErrorIfNeeded(bool showError, const QString& message);
    void setDirectoryURL(std::filesystem::path url) { directoryURL = std::move(url); }

    friend bool operator==(const QuarnBrowseFieldModel&, const QuarnBrowseFieldModel&) = default;
};

} // namespace quarn::kit
