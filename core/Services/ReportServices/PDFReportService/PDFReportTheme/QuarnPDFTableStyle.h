#pragma once

#include "core/Services/ReportServices/PDF/PDFTableStyle.h"

#include <memory>

namespace quarn {

// The one table style of the PDF reports, new on every call: a table may change
// the style it is given without touching any other. A black header row, a white
// first column, and the other rows alternating grey 233/255 (odd rows) and
// 246/255 (even rows), each cell ruled black on its left and below, the whole
// table outlined in dark grey.
std::shared_ptr<pdf::TableStyle> quarnPDFTableStyle();

} // namespace quarn
