#include "designkit/QuarnDesignKit.h"

#include "designkit/SystemClipboard.h"
#include "designkit/Theme/KitBundle.h"
#include "designkit/Theme/Fonts.h"

namespace quarn::kit {

const Bundle& QuarnDesignKit::bundle()
{
    return kitBundle();
}

void QuarnDesignKit::initlize()
{
    // The faces are read once for the process: a second initialisation, as a
    // second application object of the tests makes, reads no file, so it
    // succeeds also once the process can no longer reach the bundle.
    static const bool fontsRegistered = (registerFonts(kitBundle()), true);
    static_cast<void>(fontsRegistered);
    installSystemClipboard();
}

} // namespace quarn::kit
