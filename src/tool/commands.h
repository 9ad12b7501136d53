// The subcommands of dorva-tool. Each takes the words after its name and returns the exit
// status: 0 success, 1 a fault found or bad usage, 2 a file that could not be read or written.
#pragma once

#include <span>
#include <string_view>

namespace dorva::tool {

using Args = std::span<const std::string_view>;

int RunDump(Args args);
int RunExport(Args args);
int RunMemo(Args args);
int RunCheck(Args args);
int RunReindex(Args args);
int RunRepair(Args args);
int RunImplode(Args args);
int RunExplode(Args args);

}  // namespace dorva::tool
