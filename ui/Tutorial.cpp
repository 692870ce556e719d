/*
 * Holds a fixed list of tutorial steps and the index of the current one. advance moves forward at
 * most one step per call, only when conditionHolds finds the present step's task done in the
 * model's elements, atoms, bonds and selection. It does nothing while the tutorial is inactive or
 * on the last step. setActive(false) sends the tutorial back to its first step.
 */
#include "ui/Tutorial.h"

#include "model/Model.h"

namespace KV {

Tutorial::Tutorial(std::shared_ptr<Model> model_)
    : model(std::move(model_)),
      steps{"Welcome to Korvane! In this tutorial we will build ethene (C2H4) molecule. Click "
            "somewhere to add your first carbon atom.",
            "Click somewhere else to add second carbon.",
            "Select one of the carbons.",
            "Click another carbon to add your first bond.",
            "Click the same carbon again to make it double bonded.",
            "Rotate the view to see the double bond better. Now select Tools -> Hydrogenate or "
            "press H.",
            "Click Shaping or press S, wait some time and then click Shaping again to stop "
            "shaping.",
            "Congratulations! You have finished this tutorial! You can close this window now. "
            "Have fun :)"} {}

void Tutorial::advance() {
    // Stopping at the last step keeps current within steps, so getText can index it directly.
    if (!active || current >= static_cast<int>(steps.size()) - 1) {
        return;
    }
    if (conditionHolds()) {
        ++current;
    }
}

std::string Tutorial::getText() const {
    // Shown one-based: the first of the eight steps reads "[1/8] ...".
    return "[" + std::to_string(current + 1) + "/" + std::to_string(steps.size()) + "] " +
           steps[current];
}

void Tutorial::setActive(bool on) {
    active = on;
    if (!on) {
        current = 0;
    }
}

// Reads the element, selection and bond lists only; the shaping worker moves atoms but never
// changes those, and every edit runs on the main thread like this.
bool Tutorial::conditionHolds() const {
    const ElementPtr C = model->findElementByName("C");
    const ElementPtr H = model->findElementByName("H");
    // Without a C element in the model no atom counts as carbon, so none of the carbon steps can
    // pass.
    auto isC = [&](const AtomPtr& a) { return C && a && a->element == C; };
    auto isCC = [&](const BondPtr& b) { return isC(b->atom1) && isC(b->atom2); };

    switch (current) {
    case 0:
    case 1: {
        int carbons = 0;
        for (const AtomPtr& a : model->atoms) {
            carbons += isC(a) ? 1 : 0;
        }
        // Step 0 needs at least one carbon, step 1 at least two.
        return carbons >= current + 1;
    }
    case 2:
        return model->getSelectedCount() == 1 && isC(model->getSelectedAtom());
    case 3:
        for (const BondPtr& b : model->bonds) {
            if (isCC(b)) {
                return true;
            }
        }
        return false;
    case 4:
    case 5:
        for (const BondPtr& b : model->bonds) {
            if (b->order != 2 || !isCC(b)) {
                continue;
            }
            // Step 4 passes on any carbon-carbon double bond. Step 5 also counts hydrogens over
            // every bond touching each end of that bond.
            if (current == 4) {
                return true;
            }
            // Both carbons of the double bond need two hydrogen neighbours.
            int h1 = 0;
            int h2 = 0;
            for (const BondPtr& other : model->bonds) {
                auto otherEnd = [&](const AtomPtr& a) {
                    return other->atom1 == a ? other->atom2 : other->atom1;
                };
                if (other->atom1 == b->atom1 || other->atom2 == b->atom1) {
                    h1 += (H && otherEnd(b->atom1)->element == H) ? 1 : 0;
                }
                if (other->atom1 == b->atom2 || other->atom2 == b->atom2) {
                    h2 += (H && otherEnd(b->atom2)->element == H) ? 1 : 0;
                }
                if (h1 == 2 && h2 == 2) {
                    return true;
                }
            }
        }
        return false;
    case 6:
        // Nothing in the model marks shaping, so this step passes on the next call to advance.
        return true;
    default:
        return false;
    }
}

} // namespace KV
