// Named points where a crash test may stop the server: StopPoint kills the process at once (SIGKILL,
// as a crash or kill -9 would) when the environment variable PXQ_STOP_AT names the point, and does
// nothing otherwise (one comparison; the variable is read once). Safe from any thread.
#pragma once

namespace appshared {

void StopPoint(const char* name);

}  // namespace appshared
