// Copies of the molecule for work away from the lock, and positions written back to it: the copy
// is the job's own, and only atoms still in the model are placed.
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/Snapshot.h"
#include "unit/model_fixture.h"

namespace {

class SnapshotTest : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::unique_ptr<KV::Model> model = kvtest::basicModel(settings);
    KV::AtomPtr c1, c2, o, h;

    void SetUp() override {
        const KV::ElementPtr C = model->findElementByName("C");
        c1 = KV::Atom::create(C, {0, 0, 0});
        c2 = KV::Atom::create(C, {1.5f, 0, 0});
        o = KV::Atom::create(model->findElementByName("O"), {2.2f, 1.2f, 0});
        h = KV::Atom::create(model->findElementByName("H"), {-1, 0, 0});
        for (const KV::AtomPtr& atom : {c1, c2, o, h})
            ASSERT_TRUE(model->addAtom(atom));
        ASSERT_TRUE(model->addBond(c1, c2, 1));
        ASSERT_TRUE(model->addBond(c2, o, 2));
        ASSERT_TRUE(model->addBond(c1, h, 1));
        model->selectAtom(c2, true);
        o->charge = -1;
    }
};

TEST_F(SnapshotTest, TheCopyIsTheJobsOwnInTheModelsOrder) {
    KV::Snapshot all = KV::takeSnapshot(*model);
    ASSERT_EQ(all.atoms, model->atoms);
    ASSERT_EQ(all.copy.first.size(), 4u);
    EXPECT_EQ(all.positions, KV::Model::extractPositions(model->atoms));
    EXPECT_EQ(all.selected, (std::vector<bool>{false, true, false, false}));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NE(all.copy.first[i], model->atoms[i]) << i;
        EXPECT_EQ(all.copy.first[i]->element, model->atoms[i]->element) << i;
        EXPECT_EQ(all.copy.first[i]->position, model->atoms[i]->position) << i;
        EXPECT_EQ(all.copy.first[i]->charge, model->atoms[i]->charge) << i;
    }
    // The bonds join the copies, in the model's order, with their orders.
    ASSERT_EQ(all.copy.second.size(), 3u);
    EXPECT_EQ(all.copy.second[1]->atom1, all.copy.first[1]);
    EXPECT_EQ(all.copy.second[1]->atom2, all.copy.first[2]);
    EXPECT_EQ(all.copy.second[1]->order, 2);
    // Changing the copy leaves the model alone.
    all.copy.first[0]->position = {9, 9, 9};
    EXPECT_EQ(c1->position, glm::vec3(0, 0, 0));

    // Some atoms: the bonds between them only, in the order the atoms are listed.
    KV::Snapshot some = KV::takeSnapshot(*model, {o, c2, h});
    ASSERT_EQ(some.copy.first.size(), 3u);
    EXPECT_EQ(some.copy.first[0]->element, o->element);
    ASSERT_EQ(some.copy.second.size(), 1u);
    EXPECT_EQ(some.copy.second[0]->atom1, some.copy.first[1]);
    EXPECT_EQ(some.copy.second[0]->atom2, some.copy.first[0]);
    EXPECT_EQ(some.selected, (std::vector<bool>{false, true, false}));
}

TEST_F(SnapshotTest, PositionsGoOnlyToAtomsStillInTheModel) {
    const KV::AtomPositions start = KV::takePositions(*model);
    ASSERT_EQ(start.atoms.size(), 4u);
    model->delAtom(o);
    // Asked for some atoms, the copy holds those still in the model.
    const KV::AtomPositions some = KV::takePositions(*model, {h, o, c1});
    EXPECT_EQ(some.atoms, (KV::AtomVector{h, c1}));
    EXPECT_EQ(some.positions, (std::vector<glm::vec3>{{-1, 0, 0}, {0, 0, 0}}));
    const std::vector<glm::vec3> moved{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
    EXPECT_EQ(KV::applyPositions(*model, start.atoms, moved), 3u);
    EXPECT_EQ(c1->position, glm::vec3(1, 1, 1));
    EXPECT_EQ(c2->position, glm::vec3(2, 2, 2));
    EXPECT_EQ(o->position, glm::vec3(2.2f, 1.2f, 0)) << "deleted: left where it was";
    EXPECT_EQ(h->position, glm::vec3(4, 4, 4));

    // Lists of different lengths: only as far as both go.
    EXPECT_EQ(KV::applyPositions(*model, start.atoms, {{5, 5, 5}}), 1u);
    EXPECT_EQ(c1->position, glm::vec3(5, 5, 5));
    EXPECT_EQ(c2->position, glm::vec3(2, 2, 2));
    EXPECT_EQ(KV::applyPositions(*model, {c2}, moved), 1u);
    EXPECT_EQ(c2->position, glm::vec3(1, 1, 1));
    EXPECT_EQ(KV::applyPositions(*model, {}, moved), 0u);

    // Back in the model (the same object), it is placed again.
    model->addAtom(o);
    EXPECT_EQ(KV::applyPositions(*model, start.atoms, start.positions), 4u);
    for (size_t i = 0; i < start.atoms.size(); ++i)
        EXPECT_EQ(start.atoms[i]->position, start.positions[i]) << i;
}

// Taking copies while another thread writes positions back never sees a torn molecule: every
// copy holds one of the two sets whole.
TEST_F(SnapshotTest, CopiesAreTakenWholeWhileAnotherThreadWrites) {
    const KV::AtomPositions start = KV::takePositions(*model);
    std::vector<glm::vec3> shifted = start.positions;
    for (glm::vec3& p : shifted)
        p += glm::vec3(10, 0, 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            KV::applyPositions(*model, start.atoms, i % 2 ? start.positions : shifted);
        done = true;
    });
    while (!done) {
        const std::vector<glm::vec3> seen = KV::takeSnapshot(*model).positions;
        ASSERT_TRUE(seen == start.positions || seen == shifted);
    }
    writer.join();
}

} // namespace
