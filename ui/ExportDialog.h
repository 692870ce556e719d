// The small dialog that asks for the charge, multiplicity and keywords of a quantum-chemistry
// input before it is exported; the answers are remembered in the configuration store.
#pragma once

#include <wx/dialog.h>

#include "io/Registry.h"

class wxSpinCtrl;
class wxTextCtrl;

class ExportDialog : public wxDialog {
  public:
    // Keys of the remembered answers.
    static const char* const KEY_CHARGE;       // "/user/export/charge"
    static const char* const KEY_MULTIPLICITY; // "/user/export/multiplicity"
    // "/user/export/<format id>/keywords"
    static wxString keywordsKey(const KV::IO::Format& format);

    ExportDialog(wxWindow* parent, const KV::IO::Format& format);

    // The answers; stores them when `remember` is set.
    void fill(KV::IO::WriteOptions& options, bool remember) const;

    wxSpinCtrl* charge;
    wxSpinCtrl* multiplicity;
    wxTextCtrl* keywords;

  private:
    const KV::IO::Format& format;
};

// Shows the dialog; false when it was cancelled.
bool askQuantumOptions(wxWindow* parent, const KV::IO::Format& format,
                       KV::IO::WriteOptions& options);
