// Korvane's own files are one format among the others: read and written through the same
// interface, by the model's own reader and writer, with its checks.
#include <cmath>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "chem_support.h"
#include "io/Registry.h"

namespace {

// Read both through the registry and by the model's own loader, so the two results can be
// compared.
const std::string ETHANOL = std::string(KV_SOURCE_DIR) + "/tests/fixtures/ethanol.kv";

const KV::IO::Format& native() {
    return *KV::IO::formatById("kv");
}

TEST(FormatsNative, ReadAndWrittenAsTheModelDoes) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    const std::string text = kvchem::readFile(ETHANOL);

    std::istringstream in(text);
    KV::IO::ReadResult r = KV::IO::readMolecule(in, native(), *model);
    ASSERT_TRUE(r.ok()) << r.error;
    // loadFrag is the model's own loader; the registry read must match it atom for atom, in
    // element and in exact position.
    const KV::Fragment loaded = model->loadFrag(ETHANOL);
    ASSERT_EQ(r.fragment.first.size(), loaded.first.size());
    ASSERT_EQ(r.fragment.second.size(), loaded.second.size());
    for (size_t i = 0; i < loaded.first.size(); ++i) {
        EXPECT_EQ(r.fragment.first[i]->element, loaded.first[i]->element);
        EXPECT_EQ(r.fragment.first[i]->position, loaded.first[i]->position);
    }

    // The same bytes as a save of the same molecule.
    model->addFrag(loaded, false);
    kvchem::Scratch dir;
    ASSERT_TRUE(model->saveMolecule(dir.path("saved.kv")));
    std::ostringstream out;
    ASSERT_EQ(KV::IO::writeMolecule(out, native(), r.fragment, {}), "");
    EXPECT_EQ(out.str(), kvchem::readFile(dir.path("saved.kv")));
}

TEST(FormatsNative, RefusalsKeepTheModelsStatuses) {
    KV::Settings settings;
    // A limit of three atoms makes the ethanol fixture fail with AtomLimit rather than Invalid, so
    // that status is checked apart from the parse errors.
    settings.maxAtoms = 3;
    auto model = kvchem::programModel(settings);
    struct Case {
        std::string text;
        KV::FileStatus status;
    } cases[] = {
        {kvchem::readFile(ETHANOL), KV::FileStatus::AtomLimit},
        {"Korvane\nFileFormatVersion 2\n", KV::FileStatus::NewerVersion},
        {"Korvane\nFileFormatVersion 1\nAtom C 0 0 zero\n", KV::FileStatus::Invalid},
        {"", KV::FileStatus::Invalid},
    };
    // A header with version 2 gives NewerVersion, while a coordinate that is no number and an
    // empty text both give Invalid.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::istringstream in(c.text);
        KV::IO::ReadResult r = KV::IO::readMolecule(in, native(), *model);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.fragment.first.empty());
        // Only Invalid has a fixed message; the other statuses are checked by value alone.
        if (c.status == KV::FileStatus::Invalid) {
            EXPECT_EQ(r.error, "it is not a valid Korvane file");
        }
    }
}

TEST(FormatsNative, ACoordinateThatIsNoNumberIsNeverWritten) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    KV::Fragment f = model->loadFrag(ETHANOL);
    ASSERT_FALSE(f.first.empty());
    kvchem::Scratch dir;
    // NaN and then infinity are set on the same atom's y, the second value replacing the first.
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        f.first[1]->position.y = bad;
        std::ostringstream out;
        // writeMolecule must return an error and leave the stream empty, so no partial text is
        // written before the bad coordinate is found.
        EXPECT_NE(KV::IO::writeMolecule(out, native(), f, {}), "");
        EXPECT_EQ(out.str(), "");
        // Also through the converter's and the export's way to a file: no file is left.
        EXPECT_NE(KV::IO::writeMoleculeFile(dir.path("x.kv"), native(), f, {}), "");
        // The scratch directory must still be empty after the failed file write.
        EXPECT_EQ(dir.count(), 0u);
    }
}

} // namespace
