#pragma once

#include "core/Utils/LocalizedDescription.h"

namespace quarn::updater {

using quarn::localizedDescription;

} // namespace quarn::updater
