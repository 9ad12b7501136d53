// implode and explode: filled in with the codec.
#include <cstdio>

#include "app/tool_commands.h"

namespace dorva::tool {

static int NotYet(const char* name) {
  std::fprintf(stderr, "dorva-tool: %s is not available yet\n", name);
  return 2;
}

int RunImplode(Args) { return NotYet("implode"); }
int RunExplode(Args) { return NotYet("explode"); }

}  // namespace dorva::tool
