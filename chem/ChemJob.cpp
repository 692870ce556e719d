// A chemistry worker thread.
#include "ChemJob.h"

namespace KV::Chem {

ChemJob::ChemJob(Work work)
    : ThreadJob([this, work = std::move(work)](ThreadJob&) { work(*this); }) {
    start();
}

ChemJob::~ChemJob() {
    cancel();
    join();
}

} // namespace KV::Chem
