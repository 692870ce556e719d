// The small dialog before a calculation: the molecule's total charge, its multiplicity, the
// method and the implicit solvent. Method and solvent are remembered between runs.
#pragma once

#include <string>

#include <wx/dialog.h>

#include "calc/Calculation.h"

class wxChoice;
class wxSpinCtrl;

class CalculateDialog : public wxDialog {
  public:
    // `request` gives the starting charge and multiplicity; the remembered method and solvent
    // are preselected.
    CalculateDialog(wxWindow* parent, const std::string& title, const KV::Calc::Request& request);

    // The request with the chosen charge, multiplicity, method and solvent; remembers the
    // method and the solvent.
    KV::Calc::Request chosen() const;

    // The remembered method and solvent ("" for the gas phase), as the dialog would preselect.
    static KV::Calc::Method rememberedMethod();
    static std::string rememberedSolvent();

    static const char* const CONFIG_METHOD;
    static const char* const CONFIG_SOLVENT;

  private:
    KV::Calc::Request request;
    wxSpinCtrl* charge = nullptr;
    wxSpinCtrl* multiplicity = nullptr;
    wxChoice* method = nullptr;
    wxChoice* solvent = nullptr;
};
