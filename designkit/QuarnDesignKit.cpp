#include "designkit/QuarnDesignKit.h"

#include "designkit/SystemClipboard.h"
#include "designkit/Theme/Colors.h"
#include "designkit/Theme/KitBundle.h"
#include "designkit/Theme/Fonts.h"

namespace quarn::kit {

const Bundle& QuarnDesignKit::bundle()
{
    return kitBundle();
}

void QuarnDesignKit::initlize()
{
    // The faces and the palette are read once for the process: a second
    // initialisation, as a second application object of the tests makes,
    // reads no file, and nothing is read later, when the process may no
    // longer reach the bundle.
    static const bool fontsRegistered = (registerFonts(kitBundle()), true);
    static_cast<void>(fontsRegistered);
    Color::readPalette();
    installSystemClipboard();
}

} // namespace quarn::kit
