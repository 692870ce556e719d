// A finished shaping run as one undoable edit: the positions of the atoms before and after it.
#pragma once

#include <memory>

#include "interaction/PositionsCommand.h"
#include "model/Snapshot.h"

// The command for a run that started with the atoms at `start` (KV::takePositions when the run
// began) and has just stopped: every atom present at both moments with its two positions (those
// found unmoved, bit for bit, need no entry). The atoms already stand where the run left them, so
// the first Do changes nothing; a redo puts them back there. Named "Shaping"; null when the run
// moved no atom.
std::unique_ptr<PositionsCommand> shapingRunCommand(const std::shared_ptr<KV::Model>& model,
                                                    const KV::AtomPositions& start);
