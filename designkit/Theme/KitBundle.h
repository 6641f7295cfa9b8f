#pragma once

#include "core/Utils/Bundle.h"

#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

namespace quarn::kit {

inline constexpr std::string_view kitBundleName = "QuarnDesignKit_QuarnDesignKit";

// Folders that may hold the kit's bundle, in the order they are tried: the
// main bundle's resource folder, the resource folder of the bundle holding
// the kit's code, and the main bundle's own folder.
std::vector<std::filesystem::path> kitBundleCandidates();

// The kit's bundle from `candidates`; stops the process when none holds it.
Bundle findKitBundle(const std::vector<std::filesystem::path>& candidates);

// The kit's resource bundle, looked up once per process among
// kitBundleCandidates(). Every colour, picture and font of the kit comes from it.
const Bundle& kitBundle();

// The file "<name>.<extension>" at the top of `bundle`'s resources, or none.
std::optional<std::filesystem::path> resourceURL(const Bundle& bundle, const QString& name, const QString& extension);

// The file of asset `name` in the folder `group` of `bundle`'s resources
// ("Images", "Colors"), trying each extension in turn; none when missing.
std::optional<std::filesystem::path> assetURL(const Bundle& bundle, const QString& group, const QString& name,
                                              const std::vector<QString>& extensions);

} // namespace quarn::kit
