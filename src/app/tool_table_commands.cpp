// dump, check and reindex: filled in with the table engine.
#include <cstdio>

#include "app/tool_commands.h"

namespace dorva::tool {

static int NotYet(const char* name) {
  std::fprintf(stderr, "dorva-tool: %s is not available yet\n", name);
  return 2;
}

int RunDump(Args) { return NotYet("dump"); }
int RunCheck(Args) { return NotYet("check"); }
int RunReindex(Args) { return NotYet("reindex"); }

}  // namespace dorva::tool
