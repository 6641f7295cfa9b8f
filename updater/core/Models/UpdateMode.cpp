/*
 * Maps each update mode to its label and back; a new mode needs both a case in the switch and an
 * entry in allUpdateModes.
 */
#include "updater/core/Models/UpdateMode.h"

#include "core/Extensions/RawValue.h"

namespace quarn::updater {

std::string_view rawValue(UpdateMode mode)
{
    switch (mode) {
    case UpdateMode::online: return "Online Update";
    case UpdateMode::offline: return "Offline Update";
    case UpdateMode::tester: return "Online Update (Tester)";
    }
    return {};
}

std::optional<UpdateMode> updateModeFromRawValue(std::string_view text)
{
    return caseWithRawValue(allUpdateModes, text);
}

} // namespace quarn::updater
