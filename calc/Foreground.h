// A calculation run in the foreground of a command-line program: it waits for the job, and an
// interrupt (SIGINT) or termination request (SIGTERM) stops the job, which ends the program's
// process group and removes its folder, before this returns.
#pragma once

#include "calc/Calculation.h"

namespace KV::Calc {

// Starts the job and waits for it. Returns 0 when it ran to its end (well or not), or the signal
// that stopped it. The previous handlers of both signals are back in place on return.
int runInForeground(Calculation& job);

} // namespace KV::Calc
