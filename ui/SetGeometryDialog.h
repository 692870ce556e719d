// Setting the selected atoms' distance, angle or dihedral to a typed value: the Edit menu's item,
// its small dialog and the one undoable step it makes.
#pragma once

#include <optional>
#include <string>

class Frame;

namespace SetGeometryDialog {

constexpr int ID_EDIT_SET_GEOMETRY = 6190;
extern const std::string LABEL;
extern const std::string HELP;
// The caption of its dialog and of its refusals.
extern const std::string CAPTION;

// Asks for the value of the selected atoms' measurement (offering the present one) and sets it;
// refusals are told in a message box and leave the molecule as it was.
void run(Frame& frame);
// Sets the value without asking: true when the molecule changed (one undo step).
bool apply(Frame& frame, double value);
// A typed value: a number with a decimal point (a comma is taken as one), nothing else.
std::optional<double> parseValue(const std::string& text);

} // namespace SetGeometryDialog
