// Named points where a process stops itself, so that a test can kill a real server between two writes
// of one operation. The debug setting PXQ_DEBUG_STOP_AT (an environment variable) names the point; a
// process that reaches it writes "stopped at <name>" on standard error and stops (SIGSTOP) until it is
// continued or killed. Without the setting a point costs one environment read.
#pragma once

namespace duvev::controllers {

void DebugStopPoint(const char* name);

}  // namespace duvev::controllers
