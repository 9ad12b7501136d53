// Names as an SQL script of the export writes them: lower-case, as pgdbf writes them and as
// PostgreSQL folds every name a query does not quote, and in double quotes only where a
// name needs them (a character outside a-z, 0-9 and _, a leading digit, a reserved word);
// with the case kept, every name quoted as it is.
#pragma once

#include <string>
#include <string_view>

namespace dorva::tool {

std::string SqlName(std::string_view name, bool keep_case);

}  // namespace dorva::tool
