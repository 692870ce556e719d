// Molecule files of every format: opening and inserting them through the format registry, and
// File > Export.
#include <algorithm>
#include <cctype>

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "interaction/Commands.h"
#include "interaction/VulkanCanvas.h"
#include "io/Registry.h"
#include "model/Snapshot.h"
#include "ui/ConstraintsWindow.h"
#include "ui/ExportDialog.h"
#include "ui/FileFolder.h"
#include "ui/Frame.h"
#include "ui/FrameChemistry.h"
#include "ui/ResultsWindow.h"

namespace {

const std::string KEY_EXPORT_FORMAT = "/user/export/format";

wxString wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

std::string sentence(std::string text) {
    if (!text.empty()) {
        text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
        text += ".";
    }
    return text;
}

// What the reader said beyond the box's own words, as the converter prints it: for a Korvane file
// that is not valid, the line and what was wrong with it, when the reader knows.
std::string reasonBelow(const KV::IO::ReadResult& result) {
    const std::string plain = "it is not a valid Korvane file";
    if (result.status == KV::FileStatus::Invalid && result.error.rfind(plain, 0) == 0) {
        std::string detail = result.error.substr(plain.size());
        // " (line 4: unknown element "Xq")" -> "line 4: unknown element "Xq""
        if (detail.size() > 3 && detail.compare(0, 2, " (") == 0 && detail.back() == ')')
            return detail.substr(2, detail.size() - 3);
        return {};
    }
    // A file that cannot be opened at all, a newer file and one over the limits keep their
    // long-standing messages, which say the reason already.
    return {};
}

} // namespace

// A file of any format Korvane reads; one that no format claims is taken for Korvane's own, whose
// files may have any name. Nothing is returned when the file cannot be read, and the reason is
// shown: for Korvane's own files in its own words, for other formats with the reader's reason.
static KV::IO::ReadResult readFile(Frame& frame, const std::string& path, bool& native) {
    const KV::IO::Format* format = KV::IO::formatOfFile(path);
    if (!format)
        format = KV::IO::formatById("kv");
    native = KV::IO::isNativeFormat(*format);
    KV::IO::ReadResult result = KV::IO::readMoleculeFile(path, *format, *frame.model);
    if (result.ok())
        return result;
    if (result.status == KV::FileStatus::Invalid && !native)
        wxMessageBox(wx("Cannot read this file:\n\n" + path + "\n\n" + sentence(result.error)),
                     "Error", wxOK | wxICON_ERROR, &frame);
    else
        frame.processBadFileStatus(path, result.status, sentence(reasonBelow(result)));
    return result;
}

static std::string withNotes(const std::string& message, const KV::IO::ReadResult& result) {
    return result.notes.empty() ? message : message + " (" + result.notesText() + ")";
}

void Frame::loadFile(std::string path, bool storeIt) {
    bool native = true;
    KV::IO::ReadResult result = readFile(*this, path, native);
    if (!result.ok())
        return;
    if (submit(new LoadCommand(model, std::move(result.fragment)), storeIt)) {
        canvas->resetView();
        canvas->fitViewIfOutside();
        canvas->Refresh(false);
        filename = path;
        filenameForeign = !native;
        markUnchanged();
        rememberFile(path);
        setStatus(withNotes("Loaded " + getFilename(path), result));
        if (native)
            loadFileConstraints(*this, path);
        // A calculation's output brings its Results window; any other file closes it.
        ResultsWindow::show(*this, result.results);
    } else {
        setStatus("Loaded nothing");
    }
}

void Frame::insertFile(const std::string& path) {
    bool native = true;
    KV::IO::ReadResult result = readFile(*this, path, native);
    if (!result.ok()) {
        setStatus("Inserted nothing");
        return;
    }
    // Another program's molecule goes to the middle of the view; a Korvane file keeps the paste
    // offset, as fragments do.
    if (!native)
        chemistry->placeInView(result.fragment);
    if (submit(new InsertCommand(model, std::move(result.fragment)), true)) {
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

    wxFileDialog dialog(this, "Export", lastFileFolder(),
                        wx(base + "." + formats[size_t(index)]->extensions[0]),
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
    rememberFileFolder(path);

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

    const std::string error =
        KV::IO::writeMoleculeFile(path, *format, KV::takeSnapshot(*model).copy, options);
    if (!error.empty()) {
        wxMessageBox(wx("Cannot export to this file:\n\n" + path + "\n\n" + sentence(error)),
                     "Error", wxOK | wxICON_ERROR, this);
        setStatus("Did not export " + getFilename(path));
        return;
    }
    setStatus("Exported " + getFilename(path));
}
