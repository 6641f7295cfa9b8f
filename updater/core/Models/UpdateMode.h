#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quarn::updater {

// How a run obtains its disk image. The raw value is also the label shown to
// the user and the mode's identity.
enum class UpdateMode { online, offline, tester };

inline constexpr std::array allUpdateModes{UpdateMode::online, UpdateMode::offline, UpdateMode::tester};

std::string_view rawValue(UpdateMode mode);

// The mode whose label equals the text exactly (case-sensitive, no trimming).
std::optional<UpdateMode> updateModeFromRawValue(std::string_view rawValue);

} // namespace quarn::updater
