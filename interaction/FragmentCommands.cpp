// Commands that move whole fragments in and out of the model: hydrogens, paste, insert, load
// and new.
#include "interaction/Commands.h"

namespace {
const glm::vec3 PASTE_STEP{1.0f, 1.0f, 1.0f};
}

AddHydrogensCommand::AddHydrogensCommand(std::shared_ptr<KV::Model> model_)
    : ModelCommand(std::move(model_), "Add hydrogens") {}
AddHydrogensCommand::~AddHydrogensCommand() = default;

bool AddHydrogensCommand::Do() {
    if (fragment.first.empty())
        fragment = model->createHydrogensFrag();
    model->lastCount = model->addFrag(fragment, false);
    return model->lastCount != 0;
}

bool AddHydrogensCommand::Undo() {
    model->delAtoms(fragment.first);
    return true;
}

PasteAtomsCommand::PasteAtomsCommand(std::shared_ptr<KV::Model> model_, const void* data_,
                                     size_t size_)
    : ModelCommand(std::move(model_), "Paste atom(s)"), data(data_), size(size_) {}
PasteAtomsCommand::~PasteAtomsCommand() = default;

bool PasteAtomsCommand::Do() {
    if (fragment.first.empty() && data) {
        fragment = model->unpackFrag(static_cast<const char*>(data), size);
        model->moveFrag(fragment, model->pasteOffset);
    }
    // The bytes are the clipboard object's and may be gone by the time of a redo.
    data = nullptr;
    size = 0;
    model->lastCount = model->addFrag(fragment, true);
    if (model->lastCount == 0)
        return false;
    model->pasteOffset += PASTE_STEP;
    return true;
}

bool PasteAtomsCommand::Undo() {
    model->delAtoms(fragment.first);
    model->pasteOffset -= PASTE_STEP;
    return true;
}

InsertCommand::InsertCommand(std::shared_ptr<KV::Model> model_, std::string path_)
    : ModelCommand(std::move(model_), "Insert"), path(std::move(path_)) {}
InsertCommand::~InsertCommand() = default;

bool InsertCommand::Do() {
    if (fragment.first.empty()) {
        fragment = model->loadFrag(path);
        model->moveFrag(fragment, model->pasteOffset);
    }
    model->lastCount = model->addFrag(fragment, true);
    if (model->lastCount == 0)
        return false;
    model->pasteOffset += PASTE_STEP;
    return true;
}

bool InsertCommand::Undo() {
    model->delAtoms(fragment.first);
    model->pasteOffset -= PASTE_STEP;
    return true;
}

LoadCommand::LoadCommand(std::shared_ptr<KV::Model> model_, std::string path_)
    : ModelCommand(std::move(model_), "Load"), path(std::move(path_)) {}
LoadCommand::~LoadCommand() = default;

bool LoadCommand::Do() {
    if (newFragment.first.empty())
        newFragment = model->loadFrag(path);
    if (newFragment.first.empty())
        return false;
    oldFragment = model->clear();
    model->addFrag(newFragment, false);
    return true;
}

bool LoadCommand::Undo() {
    model->clear();
    model->addFrag(oldFragment, false);
    return true;
}

NewCommand::NewCommand(std::shared_ptr<KV::Model> model_)
    : ModelCommand(std::move(model_), "Create new") {}
NewCommand::~NewCommand() = default;

bool NewCommand::Do() {
    fragment = model->clear();
    return true;
}

bool NewCommand::Undo() {
    model->addFrag(fragment, false);
    return true;
}
