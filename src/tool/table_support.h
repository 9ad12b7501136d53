// What the table commands of dorva-tool share: the files beside a table, the finding of its
// structural index, the decoder of its texts and the typing of its tags.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "platform/files/file_system.h"
#include "platform/xbase/code_page.h"
#include "platform/xbase/compound_index.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/table_reader.h"

namespace dorva::tool {

// The table file a command names: the name, with .DBF added when it has none. A directory
// named is refused as one.
Result<std::string> TablePath(FileSystem& fs, std::string_view name);

// The text of a table's header (an expression, a field name, a problem quoting them) in
// UTF-8, decoded from the code page its language driver names.
std::string HeaderText(const xbase::DbfFile& table, std::string_view text);

// The file beside a table with `extension` (".FPT"): in the case of the table's extension, or
// in the other case when only that exists.
std::string SiblingFilePath(FileSystem& fs, std::string_view table, std::string_view extension);

// The structural index beside a table: same name, extension .CDX (.cdx for a lower-case
// table extension), or the other case when only that exists.
std::string StructuralIndexPath(FileSystem& fs, std::string_view table);

// A failure of the index at `path`, told as "FILE: reason": the system's words for a failed
// call, the damage found otherwise.
Status IndexFailure(std::string_view path, const Status& error);

// The structural index beside a table, found whatever the letter case of its name; nothing
// when there is none.
std::optional<std::string> FindIndexBeside(FileSystem& fs, std::string_view table);

// The decoder of a table's texts: the code page `encoding` names, else the one its language
// driver byte names. A fault for a name iconv lacks.
Result<xbase::TextDecoder> OpenDecoder(const std::string& encoding, const xbase::DbfFile& table);

// Tells the index which of its tags hold dates or numbers (as 8-byte ordered doubles), as
// their expressions give them; the file itself does not say.
void TypeTags(xbase::CompoundIndex& index, const xbase::DbfFile& table);

// The tags of an index in the order of their headers in the file: the order they were made
// in, by which xBase engines number them.
std::vector<xbase::TagInfo> TagsInFileOrder(const xbase::CompoundIndex& index);

// What is wrong with a table as a whole, each a fault naming it for a warning line: the
// faults of its header that reading went past, a memo file that is missing (its memos given
// as null), and whole records past the header's count.
std::vector<Status> TableFaults(const xbase::TableReader& reader);

// The letter of a tag's key type (C, N, D, L; ? when it cannot be evaluated).
char TagTypeLetter(const xbase::TagInfo& tag, const xbase::DbfFile& table);

}  // namespace dorva::tool
