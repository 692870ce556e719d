// Gaussian cube files as a format of the registry: a read gives the molecule (bonds perceived)
// with the volume beside it in the result; a write needs a volume, which the converter computes
// from an orbital or the density of its input.
#include <istream>
#include <memory>
#include <ostream>

#include "chem/Perception.h"
#include "io/Format.h"
#include "io/FormatInfo.h"
#include "qc/Result.h"
#include "qc/Volume.h"

namespace KV::QC {

namespace {

// Cube coordinates are in bohr: reading multiplies by this to get ångström and writing divides by
// it, so 2.0 bohr becomes about 1.058 Å and back.
constexpr double BohrInAngstrom = 0.52917721092;

IO::ReadResult readCubeDocument(std::istream& in, const Model& model) {
    IO::ReadResult doc;
    CubeOutcome read = readCube(in);
    if (!read.ok()) {
        doc.status = FileStatus::Invalid;
        doc.error = read.error;
        return doc;
    }
    Cube& cube = read.cube;
    // The atom limit is checked before any atom is made, so a file that is too large builds
    // nothing.
    if (int64_t(cube.atomicNumbers.size()) > int64_t(model.settings.maxAtoms)) {
        doc.status = FileStatus::AtomLimit;
        return doc;
    }
    auto result = std::make_shared<Result>();
    Frame frame;
    for (std::size_t a = 0; a < cube.atomicNumbers.size(); ++a) {
        ElementPtr element = model.elementByNumber(uint32_t(cube.atomicNumbers[a]));
        if (!element) {
            // Clearing the whole result drops the atoms already pushed, so a failed read returns
            // no partial fragment.
            doc = {};
            doc.status = FileStatus::Invalid;
            // The atom number is reported counting from 1, so the first atom is "atom 1".
            doc.error = "atom " + std::to_string(a + 1) + " has atomic number " +
                        std::to_string(cube.atomicNumbers[a]) + ", which is no element";
            return doc;
        }
        // The frame keeps the double-precision position, while the atom stores it narrowed to
        // float.
        glm::dvec3 p = cube.positions[a] * BohrInAngstrom;
        frame.positions.push_back(p);
        doc.fragment.first.push_back(Atom::create(element, glm::vec3(p)));
    }
    if (doc.fragment.first.empty()) {
        doc.status = FileStatus::Invalid;
        doc.error = "the cube file has no atoms";
        return doc;
    }
    // Bond perception adds bonds to the fragment and returns how many bonds the model's rules
    // refused. Those bonds are reported only as a note.
    const std::size_t refused = Chem::perceiveBonds(doc.fragment, model);
    if (int64_t(doc.fragment.second.size()) > int64_t(model.settings.maxBonds)) {
        // Exceeding the bond limit discards everything read so far, atoms included.
        doc = {};
        doc.status = FileStatus::BondLimit;
        return doc;
    }
    if (refused > 0)
        doc.notes.push_back(std::to_string(refused) +
                            (refused == 1 ? " bond the bond rules refuse was left out"
                                          : " bonds the bond rules refuse were left out"));
    // Only the first orbital's values make up the volume, and the note names that orbital's
    // number.
    if (cube.orbitalNumbers.size() > 1)
        doc.notes.push_back("the file holds " + std::to_string(cube.orbitalNumbers.size()) +
                            " orbitals; the first, number " +
                            std::to_string(cube.orbitalNumbers.front()) + ", was read");
    doc.title = cube.title;
    result->program = "cube";
    result->title = cube.title;
    result->atomicNumbers = cube.atomicNumbers;
    result->frames.push_back(std::move(frame));
    result->finished = true;
    // The grid is moved out of the cube, which is not used after this point.
    auto volume = std::make_shared<Volume>(std::move(cube.volume));
    volume->description = cube.comment;
    result->volume = std::move(volume);
    doc.results = std::move(result);
    return doc;
}

std::string writeCubeDocument(std::ostream& out, const Fragment& fragment,
                              const IO::WriteOptions& options) {
    // Writing needs a volume in the results; the fragment alone cannot supply one.
    if (!options.results || !options.results->volume)
        return "a cube file holds an orbital or the density: choose one with --orbital";
    const Volume& volume = *options.results->volume;
    // A volume whose value count disagrees with its grid size is refused before any output is
    // written.
    if (volume.values.size() != volume.size())
        return "the volume has " + std::to_string(volume.values.size()) +
               " values where its grid has " + std::to_string(volume.size());
    Cube cube;
    cube.title = options.title.empty() ? std::string("Korvane") : options.title;
    cube.comment = volume.description;
    for (const AtomPtr& a : fragment.first) {
        if (!a->element || a->element->number == 0)
            return "element " + (a->element ? a->element->name : std::string("?")) +
                   " has no atomic number";
        cube.atomicNumbers.push_back(int(a->element->number));
        // Each atom's charge column is filled with its atomic number.
        cube.atomCharges.push_back(double(a->element->number));
        cube.positions.push_back(glm::dvec3(a->position) / BohrInAngstrom);
    }
    cube.volume = volume;
    writeCube(out, cube);
    // An empty string means success; the stream's state after writing decides it.
    return out ? "" : "the file could not be written";
}

} // namespace

IO::Format cubeFormat() {
    IO::Format f = IO::makeFormat("cube", "Gaussian cube file", {"cube", "cub"}, readCubeDocument,
                                  writeCubeDocument);
    f.manual =
        "Gaussian cube files (the molecule and an orbital's or the density's values on a grid)";
    return f;
}

} // namespace KV::QC
