#include "convert/shown_names.h"

#include "platform/base/cp866.h"

namespace dorva::convert {

std::string ShownPath(FileSystem& files, std::string_view dos_path) {
  const std::string native = files.NativePath(dos_path);
  if (native.empty()) return EscapeControlBytes(dos_path);
  std::string here = files.NativePath(".");
  if (!here.empty() && here.back() != '/') here += '/';
  const bool below_here = !here.empty() && native.size() > here.size() && native.starts_with(here);
  const std::string linux_name = below_here ? native.substr(here.size()) : native;
  // The screen takes code page 866; a name that code page cannot spell keeps its bytes.
  std::string spelled;
  return EscapeControlBytes(Utf8ToCp866(linux_name, spelled) ? spelled : linux_name);
}

}  // namespace dorva::convert
