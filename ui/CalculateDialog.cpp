/*
 * Dialog that edits the charge, multiplicity, method and solvent of a calculation request,
 * starting from a given request and from the method and solvent remembered in the application's
 * configuration. The constructor builds a two-column grid of labels and controls and preselects
 * the remembered choices. Changing the charge resets the multiplicity to the lowest one the new
 * electron count allows. chosen() reads the controls back into a copy of the request and stores
 * the method and solvent again, so the next dialog opens with them.
 */
#include "ui/CalculateDialog.h"

#include <wx/choice.h>
#include <wx/config.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "calc/Xtb.h"

namespace {

// The method choice lists these in this order, and chosen() maps a selection index back through
// this array, so the two orders must match.
const KV::Calc::Method METHODS[] = {KV::Calc::Method::GFN2, KV::Calc::Method::GFN1,
                                    KV::Calc::Method::GFNFF};
// Always entry 0 of the solvent choice; chosen() turns that index into an empty solvent.
const char* const GAS_PHASE = "none (gas phase)";

} // namespace

const char* const CalculateDialog::CONFIG_METHOD = "/Calculate/Method";
const char* const CalculateDialog::CONFIG_SOLVENT = "/Calculate/Solvent";

// Starts from GFN2, and only methodFromKey may change it; with no configuration or no stored key
// the result stays GFN2.
KV::Calc::Method CalculateDialog::rememberedMethod() {
    KV::Calc::Method method = KV::Calc::Method::GFN2;
    if (wxConfigBase* config = wxConfigBase::Get()) {
        wxString key;
        if (config->Read(CONFIG_METHOD, &key))
            KV::Calc::methodFromKey(key.ToStdString(), method);
    }
    return method;
}

// Only a stored name that appears in xtbSolvents is returned; anything else gives an empty string,
// and the gas-phase entry stays selected.
std::string CalculateDialog::rememberedSolvent() {
    wxString name;
    if (wxConfigBase* config = wxConfigBase::Get())
        config->Read(CONFIG_SOLVENT, &name);
    const std::string solvent = name.ToStdString();
    for (const std::string& known : KV::Calc::xtbSolvents())
        if (known == solvent)
            return solvent;
    return {};
}

CalculateDialog::CalculateDialog(wxWindow* parent, const std::string& title,
                                 const KV::Calc::Request& request_)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title)), request(request_) {
    // Two columns, so the label and control added in each pair form one row.
    auto* grid = new wxFlexGridSizer(2, wxSize(12, 8));
    auto label = [&](const char* text) {
        grid->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    };

    label("Total charge:");
    charge = new wxSpinCtrl(this, wxID_ANY);
    charge->SetRange(-20, 20);
    charge->SetValue(request.charge);
    grid->Add(charge, 1, wxEXPAND);

    label("Multiplicity:");
    multiplicity = new wxSpinCtrl(this, wxID_ANY);
    multiplicity->SetRange(1, 11);
    multiplicity->SetValue(request.multiplicity);
    grid->Add(multiplicity, 1, wxEXPAND);

    label("Method:");
    method = new wxChoice(this, wxID_ANY);
    const KV::Calc::Method remembered = rememberedMethod();
    for (KV::Calc::Method m : METHODS) {
        method->Append(KV::Calc::methodName(m));
        // Selects the entry just appended. If the remembered method is not in METHODS, nothing is
        // selected and chosen() falls back to GFN2.
        if (m == remembered)
            method->SetSelection(int(method->GetCount()) - 1);
    }
    grid->Add(method, 1, wxEXPAND);

    label("Solvent (ALPB):");
    solvent = new wxChoice(this, wxID_ANY);
    solvent->Append(GAS_PHASE);
    // Selected first, so the gas phase stays chosen unless a remembered solvent matches below.
    solvent->SetSelection(0);
    const std::string rememberedName = rememberedSolvent();
    for (const std::string& name : KV::Calc::xtbSolvents()) {
        solvent->Append(wxString::FromUTF8(name));
        if (name == rememberedName)
            solvent->SetSelection(int(solvent->GetCount()) - 1);
    }
    grid->Add(solvent, 1, wxEXPAND);

    // The charge changes which multiplicities are possible: keep the lowest allowed in view.
    charge->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) {
        // Works on a copy, so the electron count reflects the new charge without changing the
        // stored request.
        KV::Calc::Request r = request;
        r.charge = charge->GetValue();
        multiplicity->SetValue(KV::Calc::lowestMultiplicity(KV::Calc::electronCount(r)));
    });

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 12);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    CentreOnParent();
}

KV::Calc::Request CalculateDialog::chosen() const {
    KV::Calc::Request r = request;
    r.charge = charge->GetValue();
    r.multiplicity = multiplicity->GetValue();
    const int m = method->GetSelection();
    // A selection outside METHODS, including the -1 of no selection, falls back to GFN2.
    r.method = m >= 0 && m < int(std::size(METHODS)) ? METHODS[m] : KV::Calc::Method::GFN2;
    const int s = solvent->GetSelection();
    // s > 0 excludes both the gas-phase entry at index 0 and a missing selection.
    r.solvent = s > 0 ? solvent->GetString(unsigned(s)).ToStdString() : std::string();
    // The remembered values are written on every call, and Flush stores them at once instead of
    // whenever the configuration object is destroyed.
    if (wxConfigBase* config = wxConfigBase::Get()) {
        config->Write(CONFIG_METHOD, wxString(KV::Calc::methodKey(r.method)));
        config->Write(CONFIG_SOLVENT, wxString::FromUTF8(r.solvent));
        config->Flush();
    }
    return r;
}
