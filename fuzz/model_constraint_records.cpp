// Reads arbitrary text as a Korvane file's constraint records over a molecule of three atoms:
// every constraint read names one to four of those atoms, and the molecule takes it or refuses
// it with a reason.
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "model/Constraints.h"
#include "scratch.h"

namespace {

const KV::Settings SETTINGS = kvfuzz::limits(1000, 1000);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<KV::Model> model = [] {
        auto m = kvfuzz::scratch().model(SETTINGS);
        for (float x : {0.0f, 1.5f, 3.0f})
            m->addAtom(m->elements.front(), {x, x / 2, 0});
        return m;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    size_t skipped = 0;
    const std::vector<KV::Constraint> read = KV::readConstraintRecords(in, model->atoms, skipped);
    KV::Constraints& constraints = KV::constraintsOf(*model);
    constraints.clear();
    for (const KV::Constraint& c : read) {
        kvfuzz::expect(!c.atoms.empty() && c.atoms.size() <= 4, "a constraint of no or many atoms");
        for (const KV::AtomPtr& a : c.atoms)
            kvfuzz::expect(a == model->atoms[0] || a == model->atoms[1] || a == model->atoms[2],
                           "a constraint over an atom of no molecule");
        const std::string why = constraints.add(*model, c);
        (void)why;
    }
    for (const KV::Constraint& c : constraints.current(*model))
        (void)KV::describe(c, *model);
    (void)KV::constraintRecords(*model);
    return 0;
}
