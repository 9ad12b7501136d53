// Rebuilds the areas table in the new structure under the temporary name, from the old
// table's undeleted records in the order AREAORDER gives, then gives it the old name.
#pragma once

#include "convert/conversion_context.h"

namespace dorva::convert {

// On return the rebuilt areas table is open and current under AREAS.
void ConvertAreaList(Conversion& conversion);

// Appends one record to the table in `new_area` from the current record of the current area,
// and returns with that area current again, on the same record.
void CopyAreaRecord(Conversion& conversion, int new_area);

}  // namespace dorva::convert
