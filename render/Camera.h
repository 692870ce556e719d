// Orthographic camera and picking maths; no device needed, so it can be used and tested anywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "model/Geometry.h"

// The three matrices the shaders receive, 192 bytes, column-major.
struct UniformBlock {
    glm::mat4 model;
    glm::mat4 view;
    glm::mat4 proj;
};
static_assert(sizeof(UniformBlock) == 192);

// A part of the drawing, in its pixels (origin top-left, y downwards): the right and bottom
// edges are exclusive.
struct ViewArea {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// A fixed camera at (0, 0, 100) looking at the origin; the user turns and moves the molecule
// (the model matrix) and zooms (the half extent of the visible volume along the longer side).
//
// Window points and pointer movements are pixels, origin top-left, y downwards. Selection points
// are panel unit coordinates (-1..1 across the panel, y downwards). While the extent has a zero
// side (nothing has been drawn yet) nothing can be picked and the pointer operations are no-ops.
class Camera {
  public:
    static constexpr float MIN_VOLUME = 1.0f;
    static constexpr float MAX_VOLUME = 100.0f;
    static constexpr float START_VOLUME = 10.0f;
    // The camera sits this far from the world origin; the visible depth reaches this far in front
    // of and behind the origin until a fit needs more.
    static constexpr float CAMERA_DISTANCE = 100.0f;
    // Margin a fit leaves around the molecule, as a fraction of its half extent.
    static constexpr float FIT_MARGIN = 0.1f;

    glm::mat4 model{1.0f};
    glm::mat4 view;
    glm::mat4 proj{1.0f};
    float volumeSize = START_VOLUME;
    float halfWidth = START_VOLUME;
    float halfHeight = START_VOLUME;
    // Largest volumeSize zooming out reaches; grows when a fit needs a bigger volume.
    float maxVolume = MAX_VOLUME;
    // Visible depth in front of and behind the world origin; grows when a fit needs more.
    float halfDepth = CAMERA_DISTANCE;
    uint32_t width = 0; // drawing size in pixels
    uint32_t height = 0;

    Camera();

    UniformBlock uniformBlock() const { return {model, view, proj}; }

    // New drawing size, then the projection for it.
    void setExtent(uint32_t width, uint32_t height);
    void onVolumeSizeChanged();

    void rotate(glm::vec2 delta);
    void zoom(float power);
    void resetView();
    void moveEverything(glm::vec2 delta);
    // Pans and zooms, without turning, so that the spheres fill the drawing with FIT_MARGIN to
    // spare, and widens the zoom-out bound and the depth range as far as that needs. False (and
    // nothing changed) for no spheres.
    bool fit(const std::vector<KV::SphereData>& spheres);
    // The same within a part of the drawing (the rest being covered): the spheres fill that part,
    // centred in it, with FIT_MARGIN to spare. An area of no size, or without an extent, is the
    // whole drawing.
    bool fit(const std::vector<KV::SphereData>& spheres, const ViewArea& area);
    // Whether every sphere lies wholly inside the visible volume, across and in depth.
    bool contains(const std::vector<KV::SphereData>& spheres) const;

    glm::vec3 getDisplacement(glm::vec2 delta) const;
    glm::vec3 getPositionFromPoint(glm::vec2 point) const;
    glm::vec2 getPosInCameraPlane(glm::vec2 point) const;
    glm::vec2 getDisplacementInCameraPlane(glm::vec2 delta) const;
    glm::vec3 getPositionInCameraSpace(glm::vec3 position) const;
    glm::vec3 cameraToObject(glm::vec4 v) const;

    // Index of the sphere whose surface under the point is nearest the viewer, or -1.
    int getSphereFromWindowPoint(glm::vec2 point, const std::vector<KV::SphereData>& spheres) const;

    using PointTest = std::function<bool(glm::vec2, const std::vector<glm::vec2>&)>;
    // Indices of the spheres whose on-screen centre passes the test against the selection points.
    std::vector<int> getSpheres(const std::vector<glm::vec2>& points, const PointTest& test,
                                const std::vector<KV::SphereData>& spheres) const;
    std::vector<int> getSpheresInsideRect(const std::vector<glm::vec2>& points,
                                          const std::vector<KV::SphereData>& spheres) const;
    std::vector<int> getSpheresInsidePoly(const std::vector<glm::vec2>& points,
                                          const std::vector<KV::SphereData>& spheres) const;

    // Inside the rectangle spanned by the first two points: open at the lower bounds, closed at
    // the upper bounds. Fewer than two points span nothing.
    static bool insideRect(glm::vec2 point, const std::vector<glm::vec2>& points);
    static bool insidePoly(glm::vec2 point, const std::vector<glm::vec2>& points);

  private:
    bool hasExtent() const { return width != 0 && height != 0; }
};

// Crossing-number point-in-polygon test over the closed polygon through all points.
bool pnpoly(const std::vector<glm::vec2>& points, glm::vec2 point);
