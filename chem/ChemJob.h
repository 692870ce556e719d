// A long piece of chemistry work on a thread of its own (KV::ThreadJob), which the main thread
// watches, can cancel, and always joins; it starts as it is made.
//
// The work gets the job itself: it looks at `stopping()` between its rounds, reports what it is
// doing with `report()`, and hands new positions over with `publish()`. It must own what it works
// on (an RDKit copy of the atoms, taken with KV::takeSnapshot) and leave the model to the owner.
// What it throws ends the job as failed, with the reason.
#pragma once

#include <functional>

#include "model/ThreadJob.h"

namespace KV::Chem {

class ChemJob : public ThreadJob {
  public:
    using Work = std::function<void(ChemJob&)>;

    // Starts the work at once.
    explicit ChemJob(Work work);
    // Cancels and joins before the work's view of the job goes away.
    ~ChemJob() override;
};

} // namespace KV::Chem
