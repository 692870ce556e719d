// What one frame draws, taken at once: the same lists as the single reads, from one state.
#include <atomic>
#include <chrono>
#include <thread>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "model_fixture.h"

namespace {

using KV::MolModel;

using WholeFrame = kvtest::ModelTest;

void expectSameSpheres(const std::vector<KV::SphereData>& a, const std::vector<KV::SphereData>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].position, b[i].position) << i;
        EXPECT_EQ(a[i].color, b[i].color) << i;
        EXPECT_EQ(a[i].radius, b[i].radius) << i;
        EXPECT_EQ(a[i].selected, b[i].selected) << i;
    }
}

void expectSameCylinders(const std::vector<KV::CylinderData>& a,
                         const std::vector<KV::CylinderData>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].position, b[i].position) << i;
        EXPECT_EQ(a[i].color, b[i].color) << i;
        EXPECT_EQ(a[i].rotation, b[i].rotation) << i;
        EXPECT_EQ(a[i].length, b[i].length) << i;
        EXPECT_EQ(a[i].radius, b[i].radius) << i;
    }
}

TEST_F(WholeFrame, GivesWhatTheSingleReadsGive) {
    auto c1 = add(C, {0, 0, 0});
    auto c2 = add(C, {1.3f, 0, 0});
    auto o = add(O, {-1, 1, 0});
    auto h = add(H, {2, 1, 0});
    bond(c1, c2, 2);
    bond(c1, o, 1);
    bond(c2, h, 1);
    m->selectAtom(o, true);
    settings.smallHydrogens = true;

    enum class Drawing { Nothing, Rectangle, Outline };
    for (MolModel view : {MolModel::SpaceFilling, MolModel::BallAndStick, MolModel::Sticks}) {
        for (Drawing drawing : {Drawing::Nothing, Drawing::Rectangle, Drawing::Outline}) {
            SCOPED_TRACE(int(view) * 10 + int(drawing));
            m->molModel = view;
            m->freeFormSelection = drawing == Drawing::Outline;
            if (drawing != Drawing::Nothing) {
                m->beginMultiSelection({-0.5f, -0.5f});
                m->updateMultiSelection({0.25f, 0.5f});
                m->updateMultiSelection({0.5f, -0.25f});
            }
            const KV::FrameGeometry frame = m->getFrameGeometry();
            expectSameSpheres(frame.spheres, m->getSphereData());
            expectSameCylinders(frame.cylinders, m->getCylinderData());
            const auto rects = m->getRectData();
            ASSERT_EQ(frame.rects.size(), rects.size());
            EXPECT_EQ(frame.rects.size(), drawing == Drawing::Rectangle ? 1u : 0u);
            for (size_t i = 0; i < rects.size(); ++i) {
                EXPECT_EQ(frame.rects[i].position, rects[i].position);
                EXPECT_EQ(frame.rects[i].halfSize, rects[i].halfSize);
                EXPECT_EQ(frame.rects[i].color, rects[i].color);
            }
            EXPECT_EQ(frame.outline, m->getPolyData());
            EXPECT_EQ(frame.outline.size(), drawing == Drawing::Outline ? 3u : 0u);
            if (drawing != Drawing::Nothing)
                m->endMultiSelection();
        }
    }
}

TEST_F(WholeFrame, BondsStayOnTheirAtomsWhileTheMoleculeMovesAndShrinks) {
    // A chain moved and cut on this thread, as shaping and editing do, while another thread
    // reads frames as the renderer does: in every frame each stick runs between two spheres.
    m->molModel = MolModel::Sticks;
    std::vector<KV::AtomPtr> chain;
    for (int i = 0; i < 60; ++i) {
        chain.push_back(add(C, {1.5f * float(i), 0, 0}));
        if (i > 0)
            bond(chain[i - 1], chain[i]);
    }

    // Empty when the frame is whole, else what is wrong with it.
    const auto flaw = [](const KV::FrameGeometry& frame) -> std::string {
        const auto onASphere = [&frame](glm::vec3 p) {
            for (const KV::SphereData& s : frame.spheres)
                if (glm::length(s.position - p) < 1e-3f)
                    return true;
            return false;
        };
        if (frame.cylinders.size() % 2 != 0 ||
            frame.cylinders.size() > 2 * (frame.spheres.size() - 1))
            return "sticks without their atoms";
        for (size_t i = 0; i < frame.cylinders.size(); i += 2) {
            const glm::vec3 start = frame.cylinders[i].position;
            const glm::vec3 middle = frame.cylinders[i + 1].position;
            if (!onASphere(start) || !onASphere(2.0f * middle - start))
                return "stick " + std::to_string(i / 2) + " is off its atoms";
        }
        return {};
    };

    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::string problem;
    std::thread reader([&] {
        while (!done && problem.empty()) {
            problem = flaw(m->getFrameGeometry());
            ++frames;
        }
        done = true;
    });
    // Moves go on until the reader has seen many frames taken while they happen. The writer
    // spins for the lock, as a busy shaping worker does, so it gets in between any two
    // acquisitions of the reader.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    for (int round = 0; (frames < 300 || std::chrono::steady_clock::now() < until) && !done;
         ++round) {
        while (!m->mutex.try_lock())
            ;
        for (const KV::AtomPtr& atom : chain)
            m->do_moveAtom(atom, {0.001f, -0.002f, 0.003f});
        m->mutex.unlock();
        if (round % 1000 == 999 && chain.size() > 2) {
            m->delAtom(chain.back()); // its bond goes with it
            chain.pop_back();
        }
    }
    done = true;
    reader.join();
    EXPECT_EQ(problem, "") << "after " << frames << " frames";
}

} // namespace
