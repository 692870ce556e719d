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
    ElementPtr currentElement;
    MolModel molModel = MolModel::BallAndStick;
    std::map<MolModel, float> sphereRadii;
    std::map<MolModel, float> cylinderRadii;
    bool freeFormSelection = false;
    std::vector<glm::vec2> selectionPoints;
    int32_t lastCount = 0;
    glm::vec3 pasteOffset{0.0f, 0.0f, 0.0f};
    std::atomic<bool> fluctAuto{true};
    std::atomic<float> fluct{1.0f};
    std::atomic<int32_t> fluctSteps{0};
    bool multiSelection = false;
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

    // ---- editing ----

    // ---- selection ----

    // ---- fragments and clipboard ----

    // ---- files ----

    // ---- hydrogens and structure queries ----
    BondPtr findConjugatedBond(const BondPtr& bond) const;

    // ---- geometry export ----
    std::vector<SphereData> getSphereData() const override;
    std::vector<CylinderData> getCylinderData() const override;
    std::vector<RectData> getRectData() const override;
    std::vector<glm::vec2> getPolyData() const override;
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
};

} // namespace KV
