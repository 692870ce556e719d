/*
 * Builds a dialog with a spin control for charge, one for multiplicity and a keywords field, each
 * started from the configuration store or from a default. Keywords are stored per format id, while
 * charge and multiplicity are shared across all formats. fill copies the controls into the write
 * options and, when asked, writes all three back and flushes the store; askQuantumOptions runs the
 * dialog modally and fills only after OK.
 */
#include "ui/ExportDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/config.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

const char* const ExportDialog::KEY_CHARGE = "/user/export/charge";
const char* const ExportDialog::KEY_MULTIPLICITY = "/user/export/multiplicity";

wxString ExportDialog::keywordsKey(const KV::IO::Format& format) {
    return "/user/export/" + wxString::FromUTF8(format.id) + "/keywords";
}

ExportDialog::ExportDialog(wxWindow* parent, const KV::IO::Format& format_)
    : wxDialog(parent, wxID_ANY, "Export " + wxString::FromUTF8(format_.name)), format(format_) {
    wxConfigBase* config = wxConfigBase::Get();
    // Defaults are charge 0, multiplicity 1 and the format's own keywords; they also stand when no
    // configuration store exists or a key is missing.
    long c = 0, m = 1;
    wxString k = wxString::FromUTF8(format.defaultKeywords);
    if (config) {
        config->Read(KEY_CHARGE, &c, 0);
        config->Read(KEY_MULTIPLICITY, &m, 1);
        config->Read(keywordsKey(format), &k, k);
    }
    // Stored values are clamped into the controls' ranges, so a stored charge of 150 shows as 99
    // and a multiplicity of 0 shows as 1.
    charge = new wxSpinCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                            -99, 99, int(std::clamp(c, -99L, 99L)));
    multiplicity = new wxSpinCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                  wxSP_ARROW_KEYS, 1, 99, int(std::clamp(m, 1L, 99L)));
    keywords = new wxTextCtrl(this, wxID_ANY, k, wxDefaultPosition, wxSize(320, -1));

    // Two columns of label and control; only the second column grows, so the keywords field
    // stretches with the dialog.
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, "Charge"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(charge, 0);
    grid->Add(new wxStaticText(this, wxID_ANY, "Multiplicity"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(multiplicity, 0);
    grid->Add(new wxStaticText(this, wxID_ANY, "Keywords"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(keywords, 1, wxEXPAND);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(grid, 1, wxEXPAND | wxALL, 12);
    box->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(box);
    CentreOnParent();
}

// With `remember` false the options are filled and nothing is stored; Flush writes the store to
// disk at once.
void ExportDialog::fill(KV::IO::WriteOptions& options, bool remember) const {
    options.charge = charge->GetValue();
    options.multiplicity = multiplicity->GetValue();
    options.keywords = keywords->GetValue().utf8_string();
    wxConfigBase* config = wxConfigBase::Get();
    if (remember && config) {
        config->Write(KEY_CHARGE, long(options.charge));
        config->Write(KEY_MULTIPLICITY, long(options.multiplicity));
        config->Write(keywordsKey(format), keywords->GetValue());
        config->Flush();
    }
}

bool askQuantumOptions(wxWindow* parent, const KV::IO::Format& format,
                       KV::IO::WriteOptions& options) {
    ExportDialog dialog(parent, format);
    // On cancel the options are left exactly as passed in.
    if (dialog.ShowModal() != wxID_OK)
        return false;
    dialog.fill(options, true);
    return true;
}
