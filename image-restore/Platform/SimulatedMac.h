#pragma once

#include "image-restore/App/HelperServices.h"
#include "image-restore/Bundle/Bundle.h"

namespace halvex {

// The one place where the helper meets the platform it runs on. On this
// machine that is the simulated Mac; swapping in other tools or another
// privileged-task runner changes this function only.
HelperServices makeHelperServices(const Bundle& bundle);

} // namespace halvex
