// The undoable commands driven through a real undo history: what Do and Undo leave in the model,
// which submissions make history entries, and that redo brings back the very same objects.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/cmdproc.h>

#include "interaction/Commands.h"
#include "model/Model.h"

namespace {

// Each test gets a fresh model, built from the source tree's resources, and an empty
// wxCommandProcessor that owns every command it accepts.
class CommandsTest : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::shared_ptr<KV::Model> model;
    wxCommandProcessor history;

    void SetUp() override {
        model = std::make_shared<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config",
                                            settings);
    }

    // Looks up an element in the model's table; the atoms() helper below builds on it.
    KV::ElementPtr element(const std::string& name) { return model->findElementByName(name); }

    // Creates an atom without adding it to the model, for commands that should receive a foreign
    // object or for checks that no history is involved.
    KV::AtomPtr atom(const std::string& name, glm::vec3 position = {0.0f, 0.0f, 0.0f}) {
        return KV::Atom::create(element(name), position);
    }

    // Adds an atom through the history, as a click on empty space does.
    KV::AtomPtr add(const std::string& name, glm::vec3 position = {0.0f, 0.0f, 0.0f}) {
        KV::AtomPtr a = atom(name, position);
        EXPECT_TRUE(history.Submit(new AddAtomCommand(model, a)));
        return a;
    }

    // The bond is returned even when the submit fails, so tests can still compare objects
    // afterwards; the failure shows up as a test failure through EXPECT_TRUE.
    KV::BondPtr bond(const KV::AtomPtr& a, const KV::AtomPtr& b) {
        KV::BondPtr bd = KV::Bond::create(a, b);
        EXPECT_TRUE(history.Submit(new AddBondCommand(model, bd)));
        return bd;
    }

    // Counts every command stored in the history, including undone ones that are kept for redo; a
    // rejected Submit stores nothing, so an unchanged count means no entry was made.
    size_t entries() const { return history.GetCommands().GetCount(); }

    // googletest's TempDir() ends with a separator, so the name is appended directly. The
    // temporary ofstream is flushed and closed at the end of the statement, so the file is
    // complete before the path is returned.
    std::string tempFile(const std::string& name, const std::string& content) {
        std::string path = ::testing::TempDir() + name;
        std::ofstream(path) << content;
        return path;
    }
};

// No command here is run; GetName and CanUndo depend only on the construction. That is why a null
// paste block and a file name that does not exist are harmless, and why each command is deleted by
// hand, since no processor owns it.
TEST_F(CommandsTest, NamesAreThoseShownInTheMenus) {
    auto a = atom("C");
    auto bd = KV::Bond::create(a, atom("C"));
    struct Case {
        wxCommand* command;
        const char* name;
    };
    std::vector<Case> cases = {
        {new AddAtomCommand(model, a), "Add atom"},
        {new AddBondCommand(model, bd), "Add bond"},
        {new ChangeOrderCommand(model, bd, 2), "Change bond order"},
        {new DelBondCommand(model, bd), "Delete bond"},
        {new DelAtomsCommand(model, {a}), "Delete atom(s)"},
        {new CutAtomsCommand(model, {a}), "Cut atom(s)"},
        {new ChangeElementCommand(model, {a}, element("N")), "Change atom(s)"},
        {new AddHydrogensCommand(model), "Add hydrogens"},
        {new PasteAtomsCommand(model, nullptr, 0), "Paste atom(s)"},
        {new InsertCommand(model, "x.kv"), "Insert"},
        {new LoadCommand(model, "x.kv"), "Load"},
        {new NewCommand(model), "Create new"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.command->GetName(), wxString(c.name));
        EXPECT_TRUE(c.command->CanUndo()) << c.name;
        delete c.command;
    }
}

// The limit is changed after the model was built. The test relies on the model reading its
// settings when an atom is added.
TEST_F(CommandsTest, AtomBeyondTheLimitMakesNoHistoryEntry) {
    settings.maxAtoms = 2;
    add("C");
    add("C");
    EXPECT_FALSE(history.Submit(new AddAtomCommand(model, atom("C"))));
    EXPECT_EQ(model->atoms.size(), 2u);
    EXPECT_EQ(entries(), 2u);
    // The refused third add leaves the second add as the current command.
    EXPECT_EQ(history.GetCurrentCommand()->GetName(), "Add atom");
}

// Every undo and redo of a mixed history puts back exactly the objects that were there.
TEST_F(CommandsTest, UndoAndRedoRestoreTheSameObjects) {
    // Builds a history of six entries: three atom adds, two bonds, then the deletion of c1, which
    // takes both of c1's bonds with it.
    auto c1 = add("C");
    auto c2 = add("C", {1.5f, 0.0f, 0.0f});
    auto o = add("O", {0.0f, 1.4f, 0.0f});
    auto cc = bond(c1, c2);
    auto co = bond(c1, o);
    ASSERT_TRUE(history.Submit(new DelAtomsCommand(model, {c1})));
    // lastCount reports how many atoms the last command affected: here the single deleted atom.
    EXPECT_EQ(model->lastCount, 1);
    EXPECT_EQ(model->atoms, (KV::AtomVector{c2, o}));
    EXPECT_TRUE(model->bonds.empty());

    // The restored atom is appended at the end of the list rather than returned to its old index
    // 0, which is why the next line checks back().
    ASSERT_TRUE(history.Undo()); // the deleted atom comes back with both its bonds
    ASSERT_EQ(model->atoms.size(), 3u);
    EXPECT_EQ(model->atoms.back().get(), c1.get());
    ASSERT_EQ(model->bonds.size(), 2u);
    for (const auto& b : model->bonds)
        EXPECT_TRUE(b.get() == cc.get() || b.get() == co.get());

    // The five undos take off the two bonds and then the three adds, which empties the history.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(model->atoms.empty());
    EXPECT_FALSE(history.CanUndo());

    // Redoing the adds puts back the same atom objects, so the bond commands that redo next still
    // find the atoms they name.
    for (int i = 0; i < 5; ++i) // the bond commands find their atoms again
        ASSERT_TRUE(history.Redo());
    EXPECT_EQ(model->atoms, (KV::AtomVector{c1, c2, o}));
    ASSERT_EQ(model->bonds.size(), 2u);
    EXPECT_EQ(model->bonds[0].get(), cc.get());
    EXPECT_EQ(model->bonds[1].get(), co.get());
    // The sixth redo repeats the deletion of c1 and its bonds.
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(model->atoms, (KV::AtomVector{c2, o}));
}

// Each order change is its own entry. Order 4 is refused with no entry and the bond stays triple;
// undo then steps back one order at a time (3 to 2 to 1).
TEST_F(CommandsTest, BondOrderRisesToTripleThenIsRefused) {
    auto c1 = add("C");
    auto c2 = add("C", {1.5f, 0.0f, 0.0f});
    auto cc = bond(c1, c2);
    EXPECT_TRUE(history.Submit(new ChangeOrderCommand(model, cc, 2)));
    EXPECT_TRUE(history.Submit(new ChangeOrderCommand(model, cc, 3)));
    EXPECT_EQ(cc->order, 3);
    size_t before = entries();
    EXPECT_FALSE(history.Submit(new ChangeOrderCommand(model, cc, 4)));
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(cc->order, 3);

    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(cc->order, 2);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(cc->order, 1);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(cc->order, 2);
    EXPECT_EQ(model->bonds.size(), 1u);
    EXPECT_EQ(model->bonds[0].get(), cc.get());
}

// The oxygen already has two single bonds, so a third bond is refused; the history and the bond
// list stay as they were.
TEST_F(CommandsTest, AddBondRefusedByValenceMakesNoEntry) {
    auto o = add("O");
    auto c1 = add("C", {1.4f, 0.0f, 0.0f});
    auto c2 = add("C", {-1.4f, 0.0f, 0.0f});
    auto c3 = add("C", {0.0f, 1.4f, 0.0f});
    bond(o, c1);
    bond(o, c2);
    size_t before = entries();
    EXPECT_FALSE(history.Submit(new AddBondCommand(model, KV::Bond::create(o, c3))));
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(model->bonds.size(), 2u);
}

// Undoing a bond deletion appends the bond, so the order of the list changes from {first, second}
// to {second, first}.
TEST_F(CommandsTest, DeletedBondReturnsAtTheEndOfTheList) {
    auto c1 = add("C");
    auto c2 = add("C", {1.5f, 0.0f, 0.0f});
    auto c3 = add("C", {3.0f, 0.0f, 0.0f});
    auto first = bond(c1, c2);
    auto second = bond(c2, c3);
    // A new object between the same atoms names the stored bond.
    ASSERT_TRUE(history.Submit(new DelBondCommand(model, first)));
    EXPECT_EQ(model->bonds, (KV::BondVector{second}));
    ASSERT_TRUE(history.Undo());
    ASSERT_EQ(model->bonds.size(), 2u);
    EXPECT_EQ(model->bonds[0].get(), second.get());
    EXPECT_EQ(model->bonds[1].get(), first.get());
}

// Changing an element replaces the atom objects. The untouched H moves to the front, the new N
// atoms are appended at the old positions, and every bond of a replaced atom is dropped, both cc
// and ch here, since c1 is in both.
TEST_F(CommandsTest, ChangingTheElementDropsBondsAndUndoRestoresThem) {
    auto c1 = add("C", {0.5f, 0.0f, 0.0f});
    auto c2 = add("C", {2.0f, 0.0f, 0.0f});
    auto h = add("H", {0.0f, 1.0f, 0.0f});
    auto cc = bond(c1, c2);
    auto ch = bond(c1, h);
    ASSERT_TRUE(history.Submit(new ChangeElementCommand(model, {c1, c2}, element("N"))));
    ASSERT_EQ(model->atoms.size(), 3u);
    EXPECT_EQ(model->atoms[0].get(), h.get());
    EXPECT_EQ(model->atoms[1]->element->name, "N");
    EXPECT_EQ(model->atoms[1]->position, c1->position);
    EXPECT_EQ(model->atoms[2]->position, c2->position);
    EXPECT_TRUE(model->bonds.empty());
    // Keeps the replacement objects so the redo below can be shown to reuse them.
    KV::AtomVector changed{model->atoms[1], model->atoms[2]};

    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(model->atoms.size(), 3u);
    EXPECT_EQ(model->bonds.size(), 2u);
    for (const auto& a : model->atoms)
        EXPECT_TRUE(a == c1 || a == c2 || a == h);
    for (const auto& b : model->bonds)
        EXPECT_TRUE(b.get() == cc.get() || b.get() == ch.get());

    // An empty atom list is refused after the redo.
    ASSERT_TRUE(history.Redo()); // the same new atoms, not fresh copies
    EXPECT_EQ(model->atoms[1], changed[0]);
    EXPECT_EQ(model->atoms[2], changed[1]);
    EXPECT_FALSE(history.Submit(new ChangeElementCommand(model, {}, element("N"))));
}

// A refused deletion still resets lastCount, here from 7 to 0. A cut of an atom that is not in the
// model is refused too, leaving only the one add entry.
TEST_F(CommandsTest, DeletingNothingMakesNoEntry) {
    add("C");
    model->lastCount = 7;
    EXPECT_FALSE(history.Submit(new DelAtomsCommand(model, {})));
    EXPECT_EQ(model->lastCount, 0);
    EXPECT_FALSE(history.Submit(new CutAtomsCommand(model, {atom("C")}))); // not in the model
    EXPECT_EQ(entries(), 1u);
}

// On an empty model there is nothing to fill, so the command fails and nothing is recorded.
TEST_F(CommandsTest, HydrogensAreAddedOnceAndRedoneAsTheSameAtoms) {
    // Nothing to fill: no entry.
    EXPECT_FALSE(history.Submit(new AddHydrogensCommand(model)));
    EXPECT_EQ(entries(), 0u);

    auto c1 = add("C");
    auto c2 = add("C", {1.34f, 0.0f, 0.0f});
    auto cc = bond(c1, c2);
    // With the C=C double bond each carbon takes two hydrogens: 2+4=6 atoms, and 1+4=5 bonds.
    ASSERT_TRUE(history.Submit(new ChangeOrderCommand(model, cc, 2)));
    ASSERT_TRUE(history.Submit(new AddHydrogensCommand(model)));
    EXPECT_EQ(model->lastCount, 4);
    ASSERT_EQ(model->atoms.size(), 6u);
    EXPECT_EQ(model->bonds.size(), 5u);
    // Keeps the hydrogen objects, which sit after the two carbons, to show that redo puts back
    // these same objects instead of new ones.
    KV::AtomVector hydrogens(model->atoms.begin() + 2, model->atoms.end());

    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(model->atoms, (KV::AtomVector{c1, c2}));
    EXPECT_EQ(model->bonds.size(), 1u);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(KV::AtomVector(model->atoms.begin() + 2, model->atoms.end()), hydrogens);
    EXPECT_EQ(model->bonds.size(), 5u);

    // Every valence is filled, so a second run finds nothing to add and makes no entry.
    EXPECT_FALSE(history.Submit(new AddHydrogensCommand(model))); // saturated now
}

// After a copy the offset is one unit; each paste lands one unit further along every axis.
TEST_F(CommandsTest, RepeatedPastesDoNotOverlap) {
    // Two bonded carbons are packed into a clipboard block by packFrag, which allocates the bytes
    // with new[]. The bytes are copied into block before delete[].
    auto c1 = add("C", {0.0f, 0.0f, 0.0f});
    auto c2 = add("C", {1.5f, 0.0f, 0.0f});
    bond(c1, c2);
    size_t size = 0;
    char* bytes = nullptr;
    model->packFrag({c1, c2}, size, bytes);
    std::vector<char> block(bytes, bytes + size);
    delete[] bytes;
    // Each paste places the copy at its source positions plus pasteOffset and then adds one unit
    // to the offset: the pastes land at (1,1,1), (2,2,2) and (3,3,3), and the offset ends at 4.
    model->pasteOffset = glm::vec3(1.0f);

    auto paste = [&] {
        return history.Submit(new PasteAtomsCommand(model, block.data(), block.size()));
    };
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(paste());
        EXPECT_EQ(model->lastCount, 2);
        // The first atom of paste i is at index 2*i: there are two originals, then two atoms for
        // each paste.
        ASSERT_EQ(model->atoms.size(), size_t(2 + 2 * i));
        const auto& first = model->atoms[size_t(2 * i)];
        EXPECT_EQ(first->position, glm::vec3(float(i)));
        EXPECT_EQ(model->getSelectedCount(), 2u); // the pasted copy is the selection
        EXPECT_TRUE(model->isSelected(first));
        EXPECT_EQ(model->bonds.size(), size_t(1 + i));
    }
    EXPECT_EQ(model->pasteOffset, glm::vec3(4.0f));

    // Undoing the third paste also takes pasteOffset back from 4 to 3, so the next paste lands
    // again at (3,3,3).
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(model->atoms.size(), 6u);
    EXPECT_EQ(model->pasteOffset, glm::vec3(3.0f));
    ASSERT_TRUE(paste());
    EXPECT_EQ(model->atoms[6]->position, glm::vec3(3.0f));

    // A redo does not read the clipboard bytes again.
    ASSERT_TRUE(history.Undo());
    // The block is overwritten before the redo. The redo still rebuilds the same atoms at (3,3,3),
    // which shows it reuses what the first Do decoded.
    block.assign(block.size(), char(0xFF));
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(model->atoms.size(), 8u);
    EXPECT_EQ(model->atoms[6]->position, glm::vec3(3.0f));
}

// A block too short to decode and an empty null block are both refused. No entry is made, no atoms
// appear, and pasteOffset keeps its starting value.
TEST_F(CommandsTest, PasteOfABadBlockMakesNoEntry) {
    std::vector<char> shortBlock = {1, 0, 0, 0};
    EXPECT_FALSE(
        history.Submit(new PasteAtomsCommand(model, shortBlock.data(), shortBlock.size())));
    EXPECT_FALSE(history.Submit(new PasteAtomsCommand(model, nullptr, 0)));
    EXPECT_EQ(entries(), 0u);
    EXPECT_TRUE(model->atoms.empty());
    EXPECT_EQ(model->pasteOffset, glm::vec3(0.0f));
}

// The file holds a C and an O joined by a double bond. They are appended after the existing N,
// shifted by the pasteOffset of (1,1,1), and selected; the offset then advances to 2.
TEST_F(CommandsTest, InsertPlacesTheFileAtThePasteOffset) {
    std::string path =
        tempFile("insert.kv", "Korvane\nFileFormatVersion 1\n\n"
                              "Atom C 0.000 0.000 0.000\nAtom O 1.200 0.000 0.000\n\n"
                              "Bond 0 1 D\n");
    add("N", {5.0f, 5.0f, 5.0f});
    model->pasteOffset = glm::vec3(1.0f);
    ASSERT_TRUE(history.Submit(new InsertCommand(model, path)));
    EXPECT_EQ(model->lastCount, 2);
    ASSERT_EQ(model->atoms.size(), 3u);
    EXPECT_EQ(model->atoms[1]->position, glm::vec3(1.0f));
    EXPECT_EQ(model->bonds.size(), 1u);
    EXPECT_EQ(model->getSelectedCount(), 2u);
    EXPECT_EQ(model->pasteOffset, glm::vec3(2.0f));
    // Undo removes the inserted pair and takes the offset back to 1. A path that cannot be opened
    // is refused.
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(model->atoms.size(), 1u);
    EXPECT_EQ(model->pasteOffset, glm::vec3(1.0f));
    EXPECT_FALSE(history.Submit(new InsertCommand(model, path + ".missing")));
}

// A file whose element symbols are not in the model's table is refused, leaving the N atom in
// place and the one entry unchanged.
TEST_F(CommandsTest, LoadReplacesTheMoleculeAndUndoBringsItBack) {
    auto n = add("N");
    std::string good = tempFile("load.kv", "Korvane\nFileFormatVersion 1\n\n"
                                           "Atom C 0.000 0.000 0.000\nAtom C 1.340 0.000 0.000\n\n"
                                           "Bond 0 1 D\n");
    std::string foreign =
        tempFile("foreign.kv", "Korvane\nFileFormatVersion 1\n\n"
                               "Atom Xx 0.000 0.000 0.000\nAtom Yy 1.0 0.0 0.0\n");
    EXPECT_FALSE(history.Submit(new LoadCommand(model, foreign)));
    EXPECT_EQ(model->atoms, (KV::AtomVector{n}));
    EXPECT_EQ(entries(), 1u);

    // A successful load replaces the whole molecule. The bond marked D in the file comes in with
    // order 2.
    ASSERT_TRUE(history.Submit(new LoadCommand(model, good)));
    ASSERT_EQ(model->atoms.size(), 2u);
    ASSERT_EQ(model->bonds.size(), 1u);
    EXPECT_EQ(model->bonds[0]->order, 2);
    KV::AtomVector loaded = model->atoms;
    // Undo restores the original N object, and redo brings back the same loaded objects kept in
    // loaded.
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(model->atoms, (KV::AtomVector{n}));
    EXPECT_TRUE(model->bonds.empty());
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(model->atoms, loaded);
}

// Unlike the other commands, New is recorded even when the model is already empty.
TEST_F(CommandsTest, NewIsAnEntryEvenOnAnEmptyModel) {
    ASSERT_TRUE(history.Submit(new NewCommand(model)));
    EXPECT_EQ(entries(), 1u);
    auto c = add("C");
    auto h = add("H", {1.09f, 0.0f, 0.0f});
    auto ch = bond(c, h);
    ASSERT_TRUE(history.Submit(new NewCommand(model)));
    EXPECT_TRUE(model->atoms.empty());
    EXPECT_TRUE(model->bonds.empty());
    // Undo puts back the very same atom and bond objects that New cleared.
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(model->atoms, (KV::AtomVector{c, h}));
    ASSERT_EQ(model->bonds.size(), 1u);
    EXPECT_EQ(model->bonds[0].get(), ch.get());
}

} // namespace
