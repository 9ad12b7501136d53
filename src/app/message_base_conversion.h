// Rebuilds every message base the areas table names into the new message structure, with
// each text repaired and each message stamped with the day of the conversion, then gives
// the new table the base's name.
#pragma once

#include <string>
#include <string_view>

#include "app/conversion.h"
#include "app/memo_carrier.h"

namespace dorva::app {

// Called with AREAS current; returns with AREAS current and at its end.
void ConvertMessageBases(Conversion& conversion);

// Appends one message to the table in `new_area` from the current record of the current
// (old base's) area, and returns with that area current, its record read afresh. `text` is
// the message's TEXT as loaded (and repaired) with the old base current.
void CopyMessageRecord(Conversion& conversion, EngineMemoPort& port, int new_area,
                       const std::string& base_name, const CarriedMemo& text);

// True for a FILENAME value that names a message base in the base directory and nothing
// else: no drive, no directory, not one of the converter's own names.
bool IsPlainBaseName(std::string_view name);

}  // namespace dorva::app
