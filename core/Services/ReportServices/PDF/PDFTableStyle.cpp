/*
 * Picks a cell's style by the first matching test, so their order settles overlaps.
 */
#include "core/Services/ReportServices/PDF/PDFTableStyle.h"

namespace quarn::pdf {

const CellStyle& TableStyle::cellStyle(int row, int column, int rowCount) const
{
    if (row < columnHeaderCount)
        return columnHeaderStyle;
    // Of 10 rows with footerCount 2, this takes 8 and 9.
    if (row >= rowCount - footerCount)
        return footerStyle;
    if (column < rowHeaderCount)
        return rowHeaderStyle;
    return row % 2 == 1 ? alternatingContentStyle : contentStyle;
}

} // namespace quarn::pdf
