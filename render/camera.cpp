// Orthographic camera, window-to-model conversions and picking.
#include "render/Camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

namespace {

// 2π per pixel of the shorter window side: dragging across it is one full turn.
constexpr float FULL_TURN = 6.2831855f;

} // namespace

Camera::Camera()
    : view(glm::lookAt(glm::vec3(0.0f, 0.0f, CAMERA_DISTANCE), glm::vec3(0.0f),
                       glm::vec3(0.0f, 1.0f, 0.0f))) {
    onVolumeSizeChanged();
}

void Camera::setExtent(uint32_t w, uint32_t h) {
    width = w;
    height = h;
    onVolumeSizeChanged();
}

void Camera::onVolumeSizeChanged() {
    halfWidth = halfHeight = volumeSize;
    if (hasExtent()) {
        const float w = float(width);
        const float h = float(height);
        // The longer side spans 2 * volumeSize world units.
        if (height < width)
            halfHeight = volumeSize / (w / h);
        else
            halfWidth = (w / h) * volumeSize;
    }
    // Near 0 and far 200 from the camera until a fit asks for more depth; an orthographic near
    // plane may lie behind the camera.
    proj = glm::orthoRH_ZO(-halfWidth, halfWidth, -halfHeight, halfHeight,
                           CAMERA_DISTANCE - halfDepth, CAMERA_DISTANCE + halfDepth);
    proj[1][1] *= -1.0f; // Vulkan's y points down
}

void Camera::rotate(glm::vec2 delta) {
    if (!hasExtent())
        return;
    const float k = FULL_TURN / float(std::min(width, height));
    const glm::mat4 ry = glm::rotate(glm::mat4(1.0f), k * delta.x, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 rx = glm::rotate(glm::mat4(1.0f), k * delta.y, glm::vec3(1.0f, 0.0f, 0.0f));
    // Multiplying from the left turns about the world origin, wherever the molecule was moved.
    model = ry * rx * model;
}

void Camera::zoom(float power) {
    float s = float(double(volumeSize) * std::pow(1.3, double(power)));
    if (!(s >= MIN_VOLUME)) // also catches NaN
        s = MIN_VOLUME;
    else if (s > maxVolume)
        s = maxVolume;
    volumeSize = s;
    onVolumeSizeChanged();
}

void Camera::resetView() {
    model = glm::mat4(1.0f);
    volumeSize = START_VOLUME;
    onVolumeSizeChanged();
}

void Camera::moveEverything(glm::vec2 delta) {
    model = glm::translate(model, getDisplacement(delta));
}

bool Camera::fit(const std::vector<KV::SphereData>& spheres) {
    return fit(spheres, ViewArea{0.0f, 0.0f, float(width), float(height)});
}

bool Camera::fit(const std::vector<KV::SphereData>& spheres, const ViewArea& given) {
    if (spheres.empty())
        return false;
    // The part of the drawing to fill, as fractions of its sides and its centre's offset from
    // the drawing's centre in the same fractions.
    ViewArea area = given;
    if (!hasExtent() || !(area.right > area.left) || !(area.bottom > area.top))
        area = ViewArea{0.0f, 0.0f, float(width), float(height)};
    const float w = hasExtent() ? float(width) : 1.0f;
    const float h = hasExtent() ? float(height) : 1.0f;
    const float fw = hasExtent() ? (area.right - area.left) / w : 1.0f;
    const float fh = hasExtent() ? (area.bottom - area.top) / h : 1.0f;
    // -1..1 across the drawing, y upwards as in the camera's plane.
    const float ux = hasExtent() ? (area.left + area.right) / w - 1.0f : 0.0f;
    const float uy = hasExtent() ? 1.0f - (area.top + area.bottom) / h : 0.0f;
    // The box of the spheres as the camera sees them.
    const glm::mat4 toCamera = view * model;
    glm::vec3 low(std::numeric_limits<float>::max());
    glm::vec3 high(std::numeric_limits<float>::lowest());
    for (const KV::SphereData& s : spheres) {
        const glm::vec3 q = glm::vec3(toCamera * glm::vec4(s.position, 1.0f));
        low = glm::min(low, q - s.radius);
        high = glm::max(high, q + s.radius);
    }
    // The volume whose visible rectangle holds the box within the area: the longer window side
    // spans 2 * volumeSize.
    const glm::vec3 half = 0.5f * (high - low);
    const float aspect = hasExtent() ? float(width) / float(height) : 1.0f;
    float volume = height < width ? std::max(half.x / fw, half.y * aspect / fh)
                                  : std::max(half.y / fh, half.x / (aspect * fw));
    volume = std::max(volume * (1.0f + FIT_MARGIN), MIN_VOLUME);
    maxVolume = std::max(maxVolume, volume);
    const float halfW = height < width ? volume : volume * aspect;
    const float halfH = height < width ? volume / aspect : volume;

    // The box's centre goes onto the area's centre (the line of sight when the area is the whole
    // drawing) and onto the world plane through the origin. The view is a pure translation, so a
    // shift in camera space is the same shift in the world; applied from the left it leaves the
    // rotation alone.
    const glm::vec3 centre = 0.5f * (low + high);
    const glm::vec3 shift(ux * halfW - centre.x, uy * halfH - centre.y,
                          -CAMERA_DISTANCE - centre.z);
    model = glm::translate(glm::mat4(1.0f), shift) * model;

    // Depth for the spheres at any turn about the origin, and after panning within the view.
    float reach = 0.0f;
    const glm::mat4 toWorld = model;
    for (const KV::SphereData& s : spheres)
        reach = std::max(reach,
                         glm::length(glm::vec3(toWorld * glm::vec4(s.position, 1.0f))) + s.radius);
    halfDepth = std::max(halfDepth, 2.0f * reach * (1.0f + FIT_MARGIN));

    volumeSize = volume;
    onVolumeSizeChanged();
    return true;
}

bool Camera::contains(const std::vector<KV::SphereData>& spheres) const {
    const glm::mat4 toCamera = view * model;
    for (const KV::SphereData& s : spheres) {
        const glm::vec3 q = glm::vec3(toCamera * glm::vec4(s.position, 1.0f));
        const float r = s.radius;
        if (q.x - r < -halfWidth || q.x + r > halfWidth || q.y - r < -halfHeight ||
            q.y + r > halfHeight || q.z + r > halfDepth - CAMERA_DISTANCE ||
            q.z - r < -halfDepth - CAMERA_DISTANCE)
            return false;
    }
    return true;
}

glm::vec2 Camera::getPosInCameraPlane(glm::vec2 p) const {
    if (!hasExtent())
        return glm::vec2(0.0f);
    const float w = float(width);
    const float h = float(height);
    return {(2.0f * p.x / w - 1.0f) * halfWidth, (2.0f * (1.0f - p.y / h) - 1.0f) * halfHeight};
}

glm::vec2 Camera::getDisplacementInCameraPlane(glm::vec2 d) const {
    if (!hasExtent())
        return glm::vec2(0.0f);
    const float w = float(width);
    const float h = float(height);
    return {2.0f * d.x / w * halfWidth, -2.0f * d.y / h * halfHeight};
}

glm::vec3 Camera::getDisplacement(glm::vec2 delta) const {
    const glm::vec2 c = getDisplacementInCameraPlane(delta);
    return cameraToObject(glm::vec4(c, 0.0f, 0.0f)); // a direction: only the rotation is undone
}

glm::vec3 Camera::getPositionFromPoint(glm::vec2 point) const {
    // Camera-space z = -100 is the world plane z = 0 through the point the camera looks at.
    const glm::vec2 c = getPosInCameraPlane(point);
    return cameraToObject(glm::vec4(c, -CAMERA_DISTANCE, 1.0f));
}

glm::vec3 Camera::getPositionInCameraSpace(glm::vec3 position) const {
    return glm::vec3(view * model * glm::vec4(position, 1.0f));
}

glm::vec3 Camera::cameraToObject(glm::vec4 v) const {
    return glm::vec3(glm::inverse(view * model) * v);
}

int Camera::getSphereFromWindowPoint(glm::vec2 point,
                                     const std::vector<KV::SphereData>& spheres) const {
    if (!hasExtent())
        return -1;
    const glm::vec2 p = getPosInCameraPlane(point);
    const glm::mat4 toCamera = view * model;
    int best = -1;
    // A front at or behind the far plane is never picked.
    float bestDepth = -(CAMERA_DISTANCE + halfDepth);
    for (size_t i = 0; i < spheres.size(); ++i) {
        const glm::vec3 q = glm::vec3(toCamera * glm::vec4(spheres[i].position, 1.0f));
        const float r = spheres[i].radius;
        const float d = std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y));
        if (!(r > d)) // the silhouette edge itself does not count
            continue;
        // Depth of the sphere's surface under the point, not of its centre.
        const float front = q.z + std::sqrt(r * r - d * d);
        if (front > bestDepth) {
            bestDepth = front;
            best = int(i);
        }
    }
    return best;
}

std::vector<int> Camera::getSpheres(const std::vector<glm::vec2>& points, const PointTest& test,
                                    const std::vector<KV::SphereData>& spheres) const {
    std::vector<int> result;
    if (!hasExtent())
        return result;
    std::vector<glm::vec2> plane;
    plane.reserve(points.size());
    for (const glm::vec2& u : points)
        plane.emplace_back(u.x * halfWidth, -u.y * halfHeight);
    const glm::mat4 toCamera = view * model;
    for (size_t i = 0; i < spheres.size(); ++i) {
        const glm::vec4 q = toCamera * glm::vec4(spheres[i].position, 1.0f);
        if (test(glm::vec2(q.x, q.y), plane))
            result.push_back(int(i));
    }
    return result;
}

std::vector<int> Camera::getSpheresInsideRect(const std::vector<glm::vec2>& points,
                                              const std::vector<KV::SphereData>& spheres) const {
    return getSpheres(points, &Camera::insideRect, spheres);
}

std::vector<int> Camera::getSpheresInsidePoly(const std::vector<glm::vec2>& points,
                                              const std::vector<KV::SphereData>& spheres) const {
    return getSpheres(points, &Camera::insidePoly, spheres);
}

bool Camera::insideRect(glm::vec2 p, const std::vector<glm::vec2>& points) {
    if (points.size() < 2)
        return false;
    const glm::vec2 a = points[0];
    const glm::vec2 b = points[1];
    return std::min(a.x, b.x) < p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) < p.y &&
           p.y <= std::max(a.y, b.y);
}

bool Camera::insidePoly(glm::vec2 p, const std::vector<glm::vec2>& points) {
    return pnpoly(points, p);
}

bool pnpoly(const std::vector<glm::vec2>& points, glm::vec2 p) {
    bool inside = false;
    const size_t n = points.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const glm::vec2 a = points[i];
        const glm::vec2 b = points[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}
