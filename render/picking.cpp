// The engine's camera operations: the owner's thread changes the camera under cameraMutex and
// each frame copies it, so a frame never sees a half-written matrix.
#include "render/VulkanEngine.h"

Camera VulkanEngine::camera() {
    std::lock_guard lock(cameraMutex);
    return cam;
}

void VulkanEngine::rotate(glm::vec2 delta) {
    std::lock_guard lock(cameraMutex);
    cam.rotate(delta);
}

void VulkanEngine::zoom(float power) {
    std::lock_guard lock(cameraMutex);
    cam.zoom(power);
}

void VulkanEngine::resetView() {
    std::lock_guard lock(cameraMutex);
    cam.resetView();
}

void VulkanEngine::moveEverything(glm::vec2 delta) {
    std::lock_guard lock(cameraMutex);
    cam.moveEverything(delta);
}

glm::vec3 VulkanEngine::getDisplacement(glm::vec2 delta) {
    return camera().getDisplacement(delta);
}

glm::vec3 VulkanEngine::getPositionFromPoint(glm::vec2 point) {
    return camera().getPositionFromPoint(point);
}

glm::vec2 VulkanEngine::getPosInCameraPlane(glm::vec2 point) {
    return camera().getPosInCameraPlane(point);
}

glm::vec2 VulkanEngine::getDisplacementInCameraPlane(glm::vec2 delta) {
    return camera().getDisplacementInCameraPlane(delta);
}

glm::vec3 VulkanEngine::getPositionInCameraSpace(glm::vec3 position) {
    return camera().getPositionInCameraSpace(position);
}

// Picking asks the geometry for fresh spheres without holding the camera lock.
int VulkanEngine::getSphereFromWindowPoint(glm::vec2 point) {
    return camera().getSphereFromWindowPoint(point, geometry->getSphereData());
}

std::vector<int> VulkanEngine::getSpheresInsideRect(const std::vector<glm::vec2>& points) {
    return camera().getSpheresInsideRect(points, geometry->getSphereData());
}

std::vector<int> VulkanEngine::getSpheresInsidePoly(const std::vector<glm::vec2>& points) {
    return camera().getSpheresInsidePoly(points, geometry->getSphereData());
}
