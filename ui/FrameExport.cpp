// Molecule files of other programs: opening and inserting them, and File > Export.
#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "interaction/ChemistryCommands.h"
#include "interaction/ModelCommand.h"
#include "interaction/VulkanCanvas.h"
#include "io/Registry.h"
#include "ui/ExportDialog.h"
#include "ui/Frame.h"

namespace {

const std::string KEY_EXPORT_FORMAT = "/user/export/format";

wxString wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

// Replaces the molecule with atoms and bonds read beforehand; undo brings the old ones back.
class LoadFragmentCommand : public ModelCommand {
  public:
    LoadFragmentCommand(std::shared_ptr<KV::Model> model_, KV::Fragment fragment)
        : ModelCommand(std::move(model_), "Load"), newFragment(std::move(fragment)) {}
    bool Do() override {
        if (newFragment.first.empty())
            return false;
        oldFragment = model->clear();
        model->addFrag(newFragment, false);
        return true;
    }
    bool Undo() override {
        model->clear();
        model->addFrag(oldFragment, false);
        return true;
    }

  private:
    KV::Fragment oldFragment;
    KV::Fragment newFragment;
};

std::string sentence(std::string text) {
    if (!text.empty()) {
        text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
        text += ".";
    }
    return text;
}

// The molecule as it is now, in records of its own, so that writing needs no lock.
KV::Fragment snapshot(KV::Model& model) {
    std::lock_guard<std::mutex> lock(model.mutex);
    KV::Fragment copy;
    std::unordered_map<const KV::Atom*, KV::AtomPtr> map;
    map.reserve(model.atoms.size());
    copy.first.reserve(model.atoms.size());
    for (const KV::AtomPtr& a : model.atoms) {
        copy.first.push_back(KV::Atom::create(a->element, a->position));
        map.emplace(a.get(), copy.first.back());
    }
    copy.second.reserve(model.bonds.size());
    for (const KV::BondPtr& b : model.bonds) {
        auto a1 = map.find(b->atom1.get());
        auto a2 = map.find(b->atom2.get());
        if (a1 != map.end() && a2 != map.end())
            copy.second.push_back(KV::Bond::create(a1->second, a2->second, b->order));
    }
    return copy;
}

} // namespace

bool Frame::isForeignFile(const std::string& path) {
    const KV::IO::Format* format = KV::IO::formatForPath(path);
    return format && format->canRead && !KV::IO::isNativeFormat(*format);
}

// Reads a file of another format, or reports why it cannot be read; an empty fragment then.
static KV::IO::ReadResult readForeign(Frame& frame, const std::string& path) {
    KV::IO::ReadResult result = KV::IO::readMoleculeFile(path, *frame.model);
    switch (result.status) {
    case KV::FileStatus::Ok:
        break;
    case KV::FileStatus::Invalid:
        wxMessageBox(wx("Cannot read this file:\n\n" + path + "\n\n" + sentence(result.error)),
                     "Error", wxOK | wxICON_ERROR, &frame);
        break;
    default:
        frame.processBadFileStatus(path, result.status);
        break;
    }
    return result;
}

static std::string withNotes(const std::string& message, const KV::IO::ReadResult& result) {
    return result.notes.empty() ? message : message + " (" + result.notesText() + ")";
}

void Frame::loadForeignFile(const std::string& path, bool storeIt) {
    KV::IO::ReadResult result = readForeign(*this, path);
    if (!result.ok())
        return;
    if (submit(new LoadFragmentCommand(model, std::move(result.fragment)), storeIt)) {
        canvas->resetView();
        canvas->fitViewIfOutside();
        canvas->Refresh(false);
        filename = path;
        filenameForeign = true;
        markUnchanged();
        rememberFile(path);
        setStatus(withNotes("Loaded " + getFilename(path), result));
    } else {
        setStatus("Loaded nothing");
    }
}

void Frame::insertForeignFile(const std::string& path) {
    KV::IO::ReadResult result = readForeign(*this, path);
    if (!result.ok()) {
        setStatus("Inserted nothing");
        return;
    }
    if (submit(new InsertFragmentCommand(model, std::move(result.fragment)), true)) {
        canvas->fitViewIfOutside();
        canvas->Refresh(false);
        setStatus(withNotes("Inserted " + getFilename(path), result));
    } else {
        setStatus("Inserted nothing");
    }
}

std::string Frame::proposedSaveName() {
    if (!filenameForeign || filename.empty())
        return getFilename(filename);
    return wxFileName(wx(filename)).GetName().utf8_string() + ".kv";
}

void Frame::exportMolecule() {
    const auto formats = KV::IO::writeFilterFormats();
    wxConfigBase* config = wxConfigBase::Get();
    const std::string lastId =
        config ? config->Read(wx(KEY_EXPORT_FORMAT), "sdf").utf8_string() : "sdf";
    int index = 0;
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i]->id == lastId)
            index = int(i);
    const std::string base =
        filename.empty() ? "Untitled" : wxFileName(wx(filename)).GetName().utf8_string();

    wxFileDialog dialog(this, "Export", "", wx(base + "." + formats[size_t(index)]->extensions[0]),
                        wx(KV::IO::writeFilter()), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    dialog.SetFilterIndex(index);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxString chosen = dialog.GetPath();
    if (chosen.empty() && !dialog.GetFilename().empty())
        chosen = wxFileName(dialog.GetDirectory(), dialog.GetFilename()).GetFullPath();
    std::string path = chosen.utf8_string();
    if (path.empty())
        return;

    // The extension decides; a name without a known one gets the chosen filter's.
    const KV::IO::Format* format = KV::IO::formatForPath(path);
    if (!format || !format->canWrite) {
        const int filter = dialog.GetFilterIndex();
        format = formats[size_t(filter >= 0 && size_t(filter) < formats.size() ? filter : index)];
        path += "." + format->extensions[0];
    }
    if (config)
        config->Write(wx(KEY_EXPORT_FORMAT), wx(format->id));

    KV::IO::WriteOptions options;
    options.title = base;
    if (format->quantumInput && !askQuantumOptions(this, *format, options))
        return;

    const std::string error = KV::IO::writeMoleculeFile(path, *format, snapshot(*model), options);
    if (!error.empty()) {
        wxMessageBox(wx("Cannot export to this file:\n\n" + path + "\n\n" + sentence(error)),
                     "Error", wxOK | wxICON_ERROR, this);
        setStatus("Did not export " + getFilename(path));
        return;
    }
    setStatus("Exported " + getFilename(path));
}
