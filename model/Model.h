// The one molecule of the running program, with its chemistry tables.
#pragma once

#include <atomic>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "Geometry.h"
#include "Records.h"
#include "Settings.h"

namespace KV {

using AtomPtr = std::shared_ptr<Atom>;
using BondPtr = std::shared_ptr<Bond>;
using ElementPtr = std::shared_ptr<Element>;
using AtomVector = std::vector<AtomPtr>;
using BondVector = std::vector<BondPtr>;
using Fragment = std::pair<AtomVector, BondVector>;
using BondTable = std::unordered_map<std::shared_ptr<ElementPair>, float, up_hash, up_equal>;

enum class FileStatus : int {
    Ok = 1,
    CannotOpen = 2,
    Invalid = 3,
    NewerVersion = 4,
    AtomLimit = 5,
    BondLimit = 6,
};

// A configuration file the model cannot be built from. Contract for start-up code:
// - kind() == Duplicate: what() is exactly "Element is already present: " or
//   "Bond is already present: " followed by the offending line; write it and a line end to
//   standard output and exit with a non-zero status.
// - kind() == BadLine: a line with too few words, an unparsable or out-of-range number, a bond
//   order outside 1..3, a bond naming an undefined element, or a file without any element;
//   what() quotes the line. Write it to standard error and exit with a non-zero status.
// A file that cannot be opened is a plain std::runtime_error "Cannot open config file".
class ConfigError : public std::runtime_error {
  public:
    enum class Kind { Duplicate, BadLine };
    ConfigError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }
    bool isDuplicate() const noexcept { return kind_ == Kind::Duplicate; }

  private:
    Kind kind_;
};

class Model : public virtual Geometry {
  public:
    static const std::string FILE_HEADER_PROGRAM;
    static const std::string FILE_HEADER_VERSION;
    static const std::string FILE_FIELD_ATOM;
    static const std::string FILE_FIELD_BOND;

    // ---- data members (declaration order matters) ----
    const Settings& settings;
    std::string resDir;
    std::vector<ElementPtr> elements;
    std::set<ElementPtr> alwaysSp3;
    std::set<ElementPtr> alwaysSp4;
    std::vector<BondTable> bondLengths;
    std::map<std::string, float> stiffness;
    std::vector<float> idealAngles;
    AtomVector atoms;
    BondVector bonds;
    std::unordered_set<AtomPtr> selection;
    // The selected atoms in the order they were selected (measurements read it). May hold atoms
    // that have since left the selection; getSelectionOrder filters them out.
    AtomVector selectionOrder;
    // Whether the atoms joined the selection one at a time, picked by the user, since it was last
    // empty. Several atoms joining in one go (a rectangle, a whole molecule, an insertion) leave
    // an order that says nothing about which was picked first, so angles and dihedrals are not
    // shown for them.
    bool selectionPicked = true;
    ElementPtr currentElement;
    // Written by the main window, read by the render thread every frame: atomic.
    std::atomic<MolModel> molModel{MolModel::BallAndStick};
    std::map<MolModel, float> sphereRadii;
    std::map<MolModel, float> cylinderRadii;
    std::atomic<bool> freeFormSelection{false};
    std::vector<glm::vec2> selectionPoints;
    int32_t lastCount = 0;
    glm::vec3 pasteOffset{0.0f, 0.0f, 0.0f};
    std::atomic<bool> fluctAuto{true};
    std::atomic<float> fluct{1.0f};
    std::atomic<int32_t> fluctSteps{0};
    bool multiSelection = false;
    // Guards atoms, bonds, atom positions, the selection and the multi-selection points.
    // Public operations that change them take it; their do_ twins expect the caller to hold it.
    // Queries (findBond, findBonds, findNeighbors, isSelected, getSelectedAtoms, ...) never take
    // it: they run on the main thread, which is the only thread that changes the structure.
    mutable std::mutex mutex;

    // ---- construction and configuration ----
    Model(std::string resDir, std::string configName, const Settings& settings);
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    ~Model() override;

    void loadConfig(std::istream& in);
    Fragment clear();
    std::string getResDir() const override;
    static std::istream& getline(std::istream& in, std::string& line);
    static bool equalsIgnoreCase(const std::string& a, const std::string& b);
    ElementPtr findElementByName(std::string name) const;
    BondTable& getBondTypes(unsigned order);
    const BondTable& getBondTypes(unsigned order) const;
    unsigned getLowestBondsOrder(const std::shared_ptr<ElementPair>& pair) const;

    // ---- elements beyond the configuration ----
    // The element of that symbol (case ignored): the configured one, or else the periodic
    // table's, made on first use and shared from then on; null when there is no such element.
    ElementPtr findAnyElement(const std::string& symbol) const;
    // The element of that atomic number, configured or from the table; null outside 1..118.
    ElementPtr elementByNumber(uint32_t number) const;
    bool isConfigured(const ElementPtr& element) const;
    // Whether two elements may be bonded with that order: configured pairs as the bond tables
    // say; a pair with an element from outside the configuration for any order 1 to 3.
    bool bondListed(const ElementPtr& a, const ElementPtr& b, unsigned order) const;
    // The ideal length of such a bond: the configured one (0 when the tables have none), or for
    // an element from outside the configuration, from the covalent radii.
    float idealBondLength(const ElementPtr& a, const ElementPtr& b, unsigned order) const;

    // ---- editing ----
    bool do_addAtom(const AtomPtr& atom);
    bool addAtom(const AtomPtr& atom);
    bool addAtom(const ElementPtr& element, glm::vec3 position);
    // Refuses a bond beyond the limit, to an atom not in the model, from an atom to itself,
    // between two atoms already bonded, or against the bond rule.
    bool do_addBond(const BondPtr& bond);
    bool addBond(const BondPtr& bond);
    bool addBond(const AtomPtr& atom1, const AtomPtr& atom2, int32_t order = 1);
    bool isBondPossible(const AtomPtr& a, const AtomPtr& b, std::optional<unsigned> order,
                        BondVector bondList) const;
    bool setBondOrder(const BondPtr& bond, unsigned order);
    BondPtr findBond(const AtomPtr& a, const AtomPtr& b) const;
    BondVector findBonds(const AtomPtr& atom) const;
    AtomVector findNeighbors(const AtomPtr& atom) const;
    // Deleted atoms also leave the selection.
    Fragment do_delAtom(AtomPtr atom);
    Fragment delAtom(AtomPtr atom);
    Fragment delAtoms(AtomVector list);
    BondVector removeAtomBonds(AtomPtr atom);
    bool delBond(BondPtr bond);
    void do_moveAtom(const AtomPtr& atom, glm::vec3 offset);
    void moveAtom(const AtomPtr& atom, glm::vec3 offset);
    void setSelectedAtomsElement(const ElementPtr& element);
    // Gives each atom the charge at its place in `charges` (clamped to the atom's range), under
    // the lock; the two lists run in parallel.
    void setCharges(const AtomVector& list, const std::vector<int32_t>& charges);

    // ---- selection ----
    // Most outline points a free-form selection keeps.
    static constexpr int32_t MAX_SELECTION_POINTS = 10000;
    bool isSelected(const AtomPtr& atom) const;
    uint32_t getSelectedCount() const;
    AtomPtr getSelectedAtom() const;
    AtomVector getSelectedAtoms() const;
    // The selected atoms in the order they joined the selection (a whole-molecule or bonded
    // selection adds its atoms in one go, in model or walk order).
    AtomVector getSelectionOrder() const;
    // do_selectAtom, do_selectAll and do_deselectAll are for code that already holds `mutex`
    // (inserting a fragment selects the inserted atoms that way).
    void do_selectAtom(const AtomPtr& atom, bool select);
    void selectAtom(const AtomPtr& atom, bool select);
    // Selects or deselects the listed atoms in one go (the rectangle and free-form selections).
    void selectAtoms(const AtomVector& list, bool select);
    bool toggleAtom(const AtomPtr& atom);
    void do_selectAll();
    void selectAll();
    void do_deselectAll();
    void deselectAll();
    void selectAllBonded(const AtomPtr& atom);
    void findAllBonded(const AtomPtr& atom, std::unordered_set<AtomPtr>& found) const;
    void beginMultiSelection(glm::vec2 point);
    void updateMultiSelection(glm::vec2 point);
    void endMultiSelection();
    bool isMultiSelection() const;
    void moveSelected(glm::vec3 offset);
    void center();

    // ---- fragments and clipboard ----
    int32_t addFrag(Fragment frag, bool select);
    static Fragment createFragment(const ElementPtr& element,
                                   const std::vector<glm::vec3>& positions);
    static std::vector<glm::vec3> extractPositions(const AtomVector& atoms);
    void moveFrag(const Fragment& frag, glm::vec3 offset);
    static std::vector<glm::vec3> getPositionsFromAtomList(const AtomVector& atoms, int32_t index,
                                                           glm::vec3 offset);
    // The block is allocated with new[]; the caller owns it.
    void packFrag(const AtomVector& atoms, size_t& size, char*& data) const;
    // An empty fragment for any block that is not exactly a well-formed packed fragment.
    Fragment unpackFrag(const char* data, size_t size) const;
    std::vector<std::string> getInfo() const;

    // ---- files ----
    bool saveMolecule(const std::string& path) const;
    FileStatus getFileStatus(const std::string& path, bool fileOnly) const;
    Fragment loadFrag(const std::string& path) const;

    // ---- hydrogens and structure queries ----
    Fragment createHydrogensFrag() const;
    bool needsOutOfPlane(const AtomPtr& atom) const;
    int getNBondsForNitrogen(int count, const AtomPtr& atom) const;
    bool cycleWithDoubleBond(const AtomPtr& atom) const;
    bool tryNextBond(const AtomPtr& start, const AtomPtr& current, const BondPtr& bond,
                     BondVector path) const;
    BondPtr findConjugatedBond(const BondPtr& bond) const;
    // Positions in `bonds` of each atom's bonds, ascending; lets many conjugated-bond lookups
    // run without rescanning the bond list. Valid until the bond list changes.
    using AtomBondIndex = std::unordered_map<const Atom*, std::vector<uint32_t>>;
    AtomBondIndex indexAtomBonds() const;
    // The same answer as findConjugatedBond(bond), looking only at the bonds of its two atoms.
    BondPtr findConjugatedBond(const BondPtr& bond, const AtomBondIndex& index) const;

    // ---- geometry export ----
    // Called on the render thread; each copies what it needs under `mutex`.
    std::vector<SphereData> getSphereData() const override;
    std::vector<CylinderData> getCylinderData() const override;
    std::vector<RectData> getRectData() const override;
    std::vector<glm::vec2> getPolyData() const override;
    // All four under one acquisition of `mutex`: what one frame draws.
    FrameGeometry getFrameGeometry() const override;
    int32_t getSphereMax() const override;
    int32_t getCylinderMax() const override;
    int32_t getRectMax() const override;
    int32_t getPolyMax() const override;
    glm::vec3 getRectColor() const override;
    glm::vec3 getBGColor() const override;
    float getSphereRadius(const ElementPtr& element) const;
    float getCylinderRadius() const;
    static CylinderData cylinder(glm::vec3 start, glm::vec3 direction, float length, float radius,
                                 glm::vec3 color);

    // ---- shaping: energy and optimisation step ----
    // Term functions evaluate one term with the member at movedIndex (or `atom`) displaced;
    // they take no lock, the caller holds `mutex`.
    float calcBondEnergy(BondPtr bond, AtomPtr atom, glm::vec3 displacement);
    float calcAngleEnergy(AtomVector atoms, int neighbourCount, int movedIndex,
                          glm::vec3 displacement);
    float calcTorsionEnergy(AtomVector atoms, int movedIndex, glm::vec3 displacement);
    float calcOutOfPlaneEnergy(AtomVector atoms, int movedIndex, glm::vec3 displacement);
    // Total energy of the molecule, under `mutex`.
    float getEnergy();
    // One random-trial optimisation step over all atoms, under `mutex`.
    void nextStep(bool first);
    // Neighbour index and term values of the last energy sum or step, reused while the atoms,
    // bonds and positions are unchanged; only touched under `mutex`.
    std::shared_ptr<struct Topology> shapingCache;
};

} // namespace KV
