// Rebuilds every message base the areas table names into the new message structure, with
// each text repaired and each message stamped with the day of the conversion, then gives
// the new table the base's name.
#pragma once

#include <string>
#include <string_view>

#include "convert/conversion_context.h"
#include "convert/memo_carrier.h"

namespace dorva::convert {

// Called with AREAS current; returns with AREAS current and at its end.
void ConvertMessageBases(Conversion& conversion);

// Appends one message to the table in `new_area` from the current record of the current
// (old base's) area, its memos taken from `memos`, and returns with that area current, its
// record read afresh.
void CopyMessageRecord(Conversion& conversion, EngineMemoPort& port, MessageMemos& memos,
                       int new_area, const std::string& base_name);

}  // namespace dorva::convert
