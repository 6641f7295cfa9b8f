#include "designkit/QuarnDesignKit.h"

#include "designkit/Theme/Bundle.h"
#include "designkit/Theme/Fonts.h"

namespace quarn::kit {

const Bundle& QuarnDesignKit::bundle()
{
    return Bundle::module();
}

void QuarnDesignKit::initlize()
{
    registerFonts(Bundle::module());
}

} // namespace quarn::kit
