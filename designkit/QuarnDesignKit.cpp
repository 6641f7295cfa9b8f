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
    registerFonts(kitBundle());
    installSystemClipboard();
}

} // namespace quarn::kit
