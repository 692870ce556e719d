// Commands that move whole fragments in and out of the model: hydrogens, the one command that
// places atoms from outside (paste, insert, load), and new.
#include "interaction/Commands.h"

#include "io/Registry.h"

namespace {
// The same step as the insert command's, so the two advance the paste offset alike.
const glm::vec3 PASTE_STEP{1.0f, 1.0f, 1.0f};
}

AddHydrogensCommand::AddHydrogensCommand(std::shared_ptr<KV::Model> model_)
    : ModelCommand(std::move(model_), "Add hydrogens") {}
AddHydrogensCommand::~AddHydrogensCommand() = default;

bool AddHydrogensCommand::Do() {
    // The hydrogens are computed once, and a redo adds back those same atoms.
    if (fragment.first.empty())
        fragment = model->createHydrogensFrag();
    model->lastCount = model->addFrag(fragment, false);
    // When no hydrogens are added, Do fails and there is no history entry.
    return model->lastCount != 0;
}

bool AddHydrogensCommand::Undo() {
    model->delAtoms(fragment.first);
    return true;
}

PlaceAtomsCommand::PlaceAtomsCommand(std::shared_ptr<KV::Model> model_, const std::string& name,
                                     Placement placement_, Source source_)
    : ModelCommand(std::move(model_), name), placement(placement_), source(std::move(source_)) {}
PlaceAtomsCommand::~PlaceAtomsCommand() = default;

bool PlaceAtomsCommand::Do() {
    // source is set only until the first Do.
    if (source) {
        fragment = source();
        // What the source holds (clipboard bytes, a path) may be gone by the time of a redo.
        source = nullptr;
        // The offset is applied to the fragment itself, and only once, so a redo inserts at the
        // same shifted place.
        if (placement == Placement::Insert)
            model->moveFrag(fragment, model->pasteOffset);
    }
    if (placement == Placement::Replace) {
        // An empty fragment fails before anything is cleared, so an unreadable file leaves the
        // molecule untouched and out of the history.
        if (fragment.first.empty())
            return false;
        // clear hands back the old contents, which Undo restores.
        replaced = model->clear();
        model->addFrag(fragment, false);
        return true;
    }
    // Inserted atoms are added as the selection.
    model->lastCount = model->addFrag(fragment, true);
    if (model->lastCount == 0)
        return false;
    model->pasteOffset += PASTE_STEP;
    return true;
}

bool PlaceAtomsCommand::Undo() {
    // Replace undo clears whatever is present, then adds back the molecule that the load replaced.
    if (placement == Placement::Replace) {
        model->clear();
        model->addFrag(replaced, false);
        return true;
    }
    model->delAtoms(fragment.first);
    model->pasteOffset -= PASTE_STEP;
    return true;
}

namespace {

// A file of any format the registry reads; nothing when it cannot be read.
PlaceAtomsCommand::Source readFile(std::shared_ptr<KV::Model> model, const std::string& path) {
    // Captures the shared model and the path, so the file is read when the first Do runs, not when
    // the command is built. A failed read gives an empty fragment, and Do then fails.
    return [model, path] {
        KV::IO::ReadResult read = KV::IO::readMoleculeFile(path, *model);
        return read.ok() ? std::move(read.fragment) : KV::Fragment();
    };
}

PlaceAtomsCommand::Source given(KV::Fragment fragment) {
    // mutable lets the single call move the fragment out; the call happens only once because Do
    // drops the source.
    return [fragment = std::move(fragment)]() mutable { return std::move(fragment); };
}

} // namespace

PasteAtomsCommand::PasteAtomsCommand(std::shared_ptr<KV::Model> model_, const void* data,
                                     size_t size)
    : PlaceAtomsCommand(model_, "Paste atom(s)", Placement::Insert, [model_, data, size] {
          // Only the raw pointer is captured, so the bytes must still be valid when the first Do
          // runs. A null pointer gives an empty fragment, so nothing is pasted.
          return data ? model_->unpackFrag(static_cast<const char*>(data), size) : KV::Fragment();
      }) {}

InsertCommand::InsertCommand(std::shared_ptr<KV::Model> model_, KV::Fragment fragment)
    : PlaceAtomsCommand(model_, "Insert", Placement::Insert, given(std::move(fragment))) {}

InsertCommand::InsertCommand(std::shared_ptr<KV::Model> model_, const std::string& path)
    : PlaceAtomsCommand(model_, "Insert", Placement::Insert, readFile(model_, path)) {}

LoadCommand::LoadCommand(std::shared_ptr<KV::Model> model_, KV::Fragment fragment)
    : PlaceAtomsCommand(model_, "Load", Placement::Replace, given(std::move(fragment))) {}

LoadCommand::LoadCommand(std::shared_ptr<KV::Model> model_, const std::string& path)
    : PlaceAtomsCommand(model_, "Load", Placement::Replace, readFile(model_, path)) {}

NewCommand::NewCommand(std::shared_ptr<KV::Model> model_)
    : ModelCommand(std::move(model_), "Create new") {}
NewCommand::~NewCommand() = default;

bool NewCommand::Do() {
    // Always succeeds, even on an empty model, and keeps the old contents for undo.
    fragment = model->clear();
    return true;
}

bool NewCommand::Undo() {
    model->addFrag(fragment, false);
    return true;
}
