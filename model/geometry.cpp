// The molecule as the renderer sees it: spheres, cylinders and the selection outline.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <glm/geometric.hpp>

#include "AtomColours.h"
#include "Constraints.h"
#include "Model.h"

namespace KV {

namespace {

const glm::vec3 WHITE(1.0f, 1.0f, 1.0f);
const glm::vec3 RECT_COLOR(0.0f, 0.0f, 1.0f);

// Direction in which the parallel lines of a double or triple bond are set apart: in the plane
// of the neighbouring bond when there is one, otherwise in the vertical plane through the bond.
glm::vec3 offsetDirection(glm::vec3 d, const BondPtr& neighbour) {
    glm::vec3 v(0.0f, 0.0f, 1.0f);
    if (neighbour) {
        const glm::vec3 w = neighbour->atom1->position - neighbour->atom2->position;
        if (glm::dot(w, w) > 0.0f)
            v = glm::normalize(w);
    }
    glm::vec3 c = glm::cross(d, v);
    // A reference parallel to the bond gives no plane; any direction across the bond will do.
    if (!(glm::dot(c, c) > 1e-12f))
        c = glm::cross(d, std::abs(d.x) < 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f)
                                               : glm::vec3(0.0f, 1.0f, 0.0f));
    return glm::normalize(glm::cross(d, c));
}

} // namespace

float Model::getSphereRadius(const ElementPtr& element) const {
    const MolModel model = molModel;
    auto it = sphereRadii.find(model);
    if (it == sphereRadii.end())
        return element->radius;
    float radius = it->second;
    if (model == MolModel::BallAndStick && settings.smallHydrogens &&
        element == findElementByName("H"))
        radius *= 0.75f;
    return radius;
}

float Model::getCylinderRadius() const {
    return cylinderRadii.at(molModel);
}

CylinderData Model::cylinder(glm::vec3 start, glm::vec3 direction, float length, float radius,
                             glm::vec3 color) {
    // Rotation taking +z to the direction: axis +z x d (not normalised), angle acos(d.z).
    const float angle = std::acos(std::clamp(direction.z, -1.0f, 1.0f));
    return CylinderData{start, color, glm::vec4(-direction.y, direction.x, 0.0f, angle), length,
                        radius};
}

// The lists of one frame, built from the model as it is; the caller holds `mutex`.
namespace {

std::vector<SphereData> spheresOf(const Model& m, MolModel model) {
    auto fixed = m.sphereRadii.find(model);
    // Looked up once per frame rather than once per atom.
    const ElementPtr hydrogen = model == MolModel::BallAndStick && m.settings.smallHydrogens
                                    ? m.findElementByName("H")
                                    : nullptr;
    const std::shared_ptr<const AtomColourMap> colours = atomColours(m);
    // Under the model's lock, as the shaping step reads them.
    const Constraints& constraints = constraintsOf(m);
    const std::unordered_set<const Atom*> pinned =
        constraints.hasFixedAtoms() ? constraints.fixedAtoms() : std::unordered_set<const Atom*>();
    std::vector<SphereData> spheres;
    spheres.reserve(m.atoms.size());
    for (const AtomPtr& atom : m.atoms) {
        const Element& e = *atom->element;
        glm::vec3 color = e.color;
        if (colours) {
            auto it = colours->find(atom.get());
            if (it != colours->end())
                color = it->second;
        }
        float radius = e.radius;
        if (fixed != m.sphereRadii.end()) {
            radius = fixed->second;
            if (hydrogen && atom->element == hydrogen)
                radius *= 0.75f;
        }
        spheres.push_back({atom->position, color, radius, m.selection.contains(atom), atom->charge,
                           !pinned.empty() && pinned.count(atom.get()) > 0});
    }
    return spheres;
}

std::vector<CylinderData> cylindersOf(const Model& m, MolModel model) {
    std::vector<CylinderData> cylinders;
    if (model == MolModel::SpaceFilling)
        return cylinders;
    const float r = m.cylinderRadii.at(model);
    cylinders.reserve(model == MolModel::Sticks ? 2 * m.bonds.size() : m.bonds.size());
    std::optional<Model::AtomBondIndex> conjugationIndex;
    for (const BondPtr& bond : m.bonds) {
        const glm::vec3 p1 = bond->atom1->position;
        const glm::vec3 p2 = bond->atom2->position;
        float length = glm::length(p2 - p1);
        glm::vec3 d = (p2 - p1) / length;
        // Two atoms on one spot have no bond direction: draw a zero-length cylinder.
        if (!(length > 0.0f) || !std::isfinite(length)) {
            length = 0.0f;
            d = glm::vec3(0.0f, 0.0f, 1.0f);
        }
        if (model == MolModel::Sticks) {
            cylinders.push_back(
                Model::cylinder(p1, d, length / 2.0f, r, bond->atom1->element->color));
            cylinders.push_back(Model::cylinder((p1 + p2) / 2.0f, d, length / 2.0f, r,
                                                bond->atom2->element->color));
            continue;
        }
        if (bond->order == 1 || bond->order == 3)
            cylinders.push_back(Model::cylinder(p1, d, length, r, WHITE));
        if (bond->order == 2 || bond->order == 3) {
            // One index per frame instead of a scan of the bond list per multiple bond.
            if (!conjugationIndex)
                conjugationIndex = m.indexAtomBonds();
            const glm::vec3 p = offsetDirection(d, m.findConjugatedBond(bond, *conjugationIndex));
            const glm::vec3 offset = (bond->order == 2 ? 2.0f : 3.0f) * r * p;
            cylinders.push_back(Model::cylinder(p1 + offset, d, length, r, WHITE));
            cylinders.push_back(Model::cylinder(p1 - offset, d, length, r, WHITE));
        }
    }
    return cylinders;
}

std::vector<RectData> rectsOf(const Model& m) {
    if (!m.multiSelection || m.freeFormSelection || m.selectionPoints.size() < 2)
        return {};
    const glm::vec2 a = m.selectionPoints[0];
    const glm::vec2 b = m.selectionPoints[1];
    const glm::vec2 centre = (a + b) / 2.0f;
    return {RectData{glm::vec3(centre, 0.0f), RECT_COLOR,
                     glm::vec2(std::abs(b.x - a.x) / 2.0f, std::abs(b.y - a.y) / 2.0f)}};
}

std::vector<glm::vec2> outlineOf(const Model& m) {
    if (m.multiSelection && m.freeFormSelection)
        return m.selectionPoints;
    return {};
}

} // namespace

std::vector<SphereData> Model::getSphereData() const {
    std::lock_guard lock(mutex);
    return spheresOf(*this, molModel);
}

std::vector<CylinderData> Model::getCylinderData() const {
    std::lock_guard lock(mutex);
    return cylindersOf(*this, molModel);
}

std::vector<RectData> Model::getRectData() const {
    std::lock_guard lock(mutex);
    return rectsOf(*this);
}

std::vector<glm::vec2> Model::getPolyData() const {
    std::lock_guard lock(mutex);
    return outlineOf(*this);
}

FrameGeometry Model::getFrameGeometry() const {
    // One lock for all four, so a frame never shows bonds of atoms that have moved on or
    // been deleted since the spheres were taken.
    // The view is read once too, so spheres and cylinders are drawn for the same view.
    std::lock_guard lock(mutex);
    const MolModel model = molModel;
    return {spheresOf(*this, model), cylindersOf(*this, model), rectsOf(*this), outlineOf(*this)};
}

int32_t Model::getSphereMax() const {
    std::lock_guard lock(mutex);
    return settings.maxAtoms;
}

int32_t Model::getCylinderMax() const {
    std::lock_guard lock(mutex);
    return 3 * settings.maxBonds;
}

int32_t Model::getRectMax() const {
    return 1;
}

int32_t Model::getPolyMax() const {
    return MAX_SELECTION_POINTS;
}

glm::vec3 Model::getRectColor() const {
    return RECT_COLOR;
}

glm::vec3 Model::getBGColor() const {
    std::lock_guard lock(mutex);
    return settings.bgColor;
}

} // namespace KV
