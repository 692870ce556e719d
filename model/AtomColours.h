// Colours that replace the element colours of some atoms in the drawing only (atoms coloured by
// partial charge, ...): the molecule, its files and its history never see them.
#pragma once

#include <memory>
#include <unordered_map>

#include <glm/vec3.hpp>

namespace KV {

class Model;
class Atom;

using AtomColourMap = std::unordered_map<const Atom*, glm::vec3>;

// Draws the listed atoms of the model in the given colours from the next frame on, replacing
// any colours set before; an empty map gives every atom its element colour back.
void setAtomColours(const Model& model, AtomColourMap colours);
// The colours in effect for the model, or null when there are none. Safe from any thread.
std::shared_ptr<const AtomColourMap> atomColours(const Model& model);

} // namespace KV
