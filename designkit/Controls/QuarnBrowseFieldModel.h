#pragma once

#include "designkit/Theme/KitDefaults.h"

#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

namespace quarn::kit {

enum class BrowseFieldTitleAlignment { vertical, horizontal };

// The value of a browse field: a chosen path and how it may be chosen.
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
    // Uniform type identifiers of the files that may be chosen; none allows all.
    std::optional<std::vector<QString>> allowedContentTypes;
    QString error = KitDefaults::requiredFieldError;
    bool shouldShowError = false;
    QString warning = KitDefaults::externalDriveWarning;
    bool shouldShowWarning = false;
};

} // namespace quarn::kit
