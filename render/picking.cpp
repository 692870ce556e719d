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

// The spheres are read before the camera lock is taken, as for picking. Before the first frame
// the camera has no size yet; the fit then takes the size the owner asked for.
bool VulkanEngine::fitView() {
    return fitView(ViewArea{});
}

bool VulkanEngine::fitView(const ViewArea& area) {
    const std::vector<KV::SphereData> spheres = geometry->getSphereData();
    uint32_t width, height;
    {
        std::lock_guard lock(mutex);
        width = requestedWidth;
        height = requestedHeight;
    }
    std::lock_guard lock(cameraMutex);
    if (cam.width != 0 && cam.height != 0)
        return cam.fit(spheres, area);
    Camera sized = cam;
    sized.setExtent(width, height);
    if (!sized.fit(spheres, area))
        return false;
    cam.model = sized.model;
    cam.volumeSize = sized.volumeSize;
    cam.maxVolume = sized.maxVolume;
    cam.halfDepth = sized.halfDepth;
    cam.onVolumeSizeChanged();
    return true;
}

bool VulkanEngine::isInView(bool startView) {
    Camera view = camera();
    if (startView) {
        view.resetView();
        view.halfDepth = Camera::CAMERA_DISTANCE;
        view.onVolumeSizeChanged();
    }
    return view.contains(geometry->getSphereData());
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
