// What the renderer sees of the molecule: ready-to-draw records and capacities.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace KV {

struct SphereData {
    glm::vec3 position;
    glm::vec3 color;
    float radius;
    bool selected;
    // The atom's formal charge, shown as a label beside it when not 0.
    int32_t charge = 0;
    // Fixed in place by a constraint: marked beside it.
    bool fixed = false;
};

struct CylinderData {
    glm::vec3 position;
    glm::vec3 color;
    glm::vec4 rotation; // axis x, y, z (not normalised) and angle in radians
    float length;
    float radius;
};

struct RectData {
    glm::vec3 position;
    glm::vec3 color;
    glm::vec2 halfSize;
};

// Everything one frame draws, taken from one state of the molecule.
struct FrameGeometry {
    std::vector<SphereData> spheres;
    std::vector<CylinderData> cylinders;
    std::vector<RectData> rects;
    std::vector<glm::vec2> outline;
};

class Geometry {
  public:
    virtual ~Geometry() = default;
    virtual std::vector<SphereData> getSphereData() const = 0;
    virtual std::vector<CylinderData> getCylinderData() const = 0;
    virtual std::vector<RectData> getRectData() const = 0;
    virtual std::vector<glm::vec2> getPolyData() const = 0;
    virtual int32_t getSphereMax() const = 0;
    virtual int32_t getCylinderMax() const = 0;
    virtual int32_t getRectMax() const = 0;
    virtual int32_t getPolyMax() const = 0;
    virtual glm::vec3 getRectColor() const = 0;
    virtual glm::vec3 getBGColor() const = 0;
    virtual std::string getResDir() const = 0;

    // Spheres, cylinders, rectangle and outline of one and the same state. A provider whose
    // state can change between calls overrides this to take all four at once; this default
    // suits one that changes only between frames.
    virtual FrameGeometry getFrameGeometry() const {
        return {getSphereData(), getCylinderData(), getRectData(), getPolyData()};
    }
};

} // namespace KV
