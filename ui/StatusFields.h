// Widths of the main window's status fields: the usual ones, widened where the model summary
// would otherwise be cut.
#pragma once

#include <string>

#include <wx/statusbr.h>

#include "model/Model.h"

// The usual widths of the five fields; the first takes the remaining space.
constexpr int STATUS_WIDTHS[5] = {-1, 150, 150, 100, 100};

// Sets the widths so that the mass and the counts fit up to the largest limits the preferences
// allow, whatever the molecule holds now, and the formula shown in field 1 fits as it is. A
// field keeps its usual width where that is enough.
void fitStatusFields(wxStatusBar* bar, const KV::Model& model);
