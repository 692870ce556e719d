// Mesh upload, the per-slot instance, indirect, outline and label buffers, and the per-frame
// writes.
#include "render/VulkanCheck.h"
#include "render/VulkanEngine.h"

#include <algorithm>
#include <cstring>

namespace {

// The buffers start this small and grow with the molecule.
constexpr uint32_t FIRST_RECORDS = 64;

} // namespace

void VulkanEngine::createMeshes() {
    // The outline's capacity is fixed here: its indices are part of the mesh index buffer.
    limits = Capacities::from(*geometry);
    capacities = limits;
    capacities.spheres = std::min(limits.spheres, FIRST_RECORDS);
    capacities.cylinders = std::min(limits.cylinders, FIRST_RECORDS);
    meshCounts = buildMeshes(capacities.polyPoints, vertices, indices);
    frameData.layout =
        enabled.drawIndirectFirstInstance ? InstanceLayout::Packed : InstanceLayout::Regions;
    dev.vertexBuffer = createDataBuffer(vertices, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    dev.indexBuffer = createDataBuffer(indices, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    frameData.drawCommands = initialDrawCommands(meshCounts);
    createSlotBuffers();
    loadTexture();
    createGlyphAtlas();
}

template <typename T>
gpu::Buffer VulkanEngine::createDataBuffer(const std::vector<T>& data, VkBufferUsageFlags usage) {
    const VkDeviceSize size = sizeof(T) * data.size();
    const gpu::Buffer staging = gpu::Buffer::staging(context(), data.data(), size);
    gpu::Buffer buffer(context(), size, usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                       VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    runOneTime([&](VkCommandBuffer cb) {
        const VkBufferCopy region{0, 0, size};
        vkCmdCopyBuffer(cb, staging.get(), buffer.get(), 1, &region);
    });
    return buffer;
}

template gpu::Buffer VulkanEngine::createDataBuffer<Vertex>(const std::vector<Vertex>&,
                                                            VkBufferUsageFlags);
template gpu::Buffer VulkanEngine::createDataBuffer<uint16_t>(const std::vector<uint16_t>&,
                                                              VkBufferUsageFlags);
template gpu::Buffer
VulkanEngine::createDataBuffer<SurfaceVertex>(const std::vector<SurfaceVertex>&,
                                              VkBufferUsageFlags);
template gpu::Buffer VulkanEngine::createDataBuffer<uint32_t>(const std::vector<uint32_t>&,
                                                              VkBufferUsageFlags);

void VulkanEngine::createSlotBuffers() {
    const VkMemoryPropertyFlags hostVisible =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // Zero-sized buffers are not allowed; an outline capacity of 0 still gets one vertex.
    const VkDeviceSize instanceSize = capacities.instances() * sizeof(InstanceData);
    std::lock_guard lock(capacityMutex);
    bufferCapacities = capacities;
    const VkDeviceSize polySize = std::max<VkDeviceSize>(capacities.polyPoints, 1) * sizeof(Vertex);
    const VkDeviceSize labelSize =
        std::max<VkDeviceSize>(capacities.labelChars(), 1) * sizeof(LabelData);
    for (SlotBuffers& slot : dev.slots) {
        slot.indirect = gpu::Buffer(context(), sizeof(DrawCommands),
                                    VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT, hostVisible);
        std::memcpy(slot.indirect.map(), frameData.drawCommands.data(), sizeof(DrawCommands));
        slot.instances =
            gpu::Buffer(context(), instanceSize, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, hostVisible);
        slot.instances.map();
        slot.poly =
            gpu::Buffer(context(), polySize, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, hostVisible);
        slot.poly.map();
        slot.labelIndirect = gpu::Buffer(context(), sizeof(VkDrawIndirectCommand),
                                         VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT, hostVisible);
        std::memcpy(slot.labelIndirect.map(), &frameData.labelDraw, sizeof(VkDrawIndirectCommand));
        slot.labels =
            gpu::Buffer(context(), labelSize, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, hostVisible);
        slot.labels.map();
    }
}

void VulkanEngine::prepareFrameData() {
    // The limits may change while the program runs; the outline's stays as the mesh has it.
    const uint32_t polyPoints = limits.polyPoints;
    limits = Capacities::from(*geometry);
    limits.polyPoints = polyPoints;
    frameData.update(*geometry, limits, &capacities);
    const Capacities grown = grownCapacities(capacities, frameData.needed(), limits);
    if (grown.spheres == capacities.spheres && grown.cylinders == capacities.cylinders &&
        grown.rects == capacities.rects)
        return;
    // Rare (the buffers at least double), so simply wait for the device, make both slots'
    // buffers again and record the commands that name them.
    check(vkDeviceWaitIdle(vkDevice()), "Failed to wait for the device to be idle!");
    capacities = grown;
    createSlotBuffers();
    recordCommandBuffers();
    frameData.place(capacities);
    for (SlotBuffers& slot : dev.slots)
        slot.revision = 0;
}

void VulkanEngine::updateModelBuffers() {
    // The slot's buffers are free: drawFrame waited for this slot's fence. They are written only
    // when the molecule, the selection or the outline changed since this slot was last written:
    // a frame that only moves the camera writes nothing but the camera.
    SlotBuffers& slot = dev.slots[currentFrame];
    if (slot.revision == frameData.revision)
        return;
    slot.revision = frameData.revision;
    ++uploads;
    std::memcpy(slot.indirect.mapped(), frameData.drawCommands.data(), sizeof(DrawCommands));
    auto* instanceRecords = static_cast<InstanceData*>(slot.instances.mapped());
    for (const InstanceRun& run : frameData.runs)
        if (run.count > 0)
            std::memcpy(instanceRecords + run.target, frameData.instances.data() + run.first,
                        size_t(run.count) * sizeof(InstanceData));
    if (!frameData.polyVertices.empty())
        std::memcpy(slot.poly.mapped(), frameData.polyVertices.data(),
                    frameData.polyVertices.size() * sizeof(Vertex));
    std::memcpy(slot.labelIndirect.mapped(), &frameData.labelDraw, sizeof(VkDrawIndirectCommand));
    if (!frameData.labels.empty())
        std::memcpy(slot.labels.mapped(), frameData.labels.data(),
                    frameData.labels.size() * sizeof(LabelData));
}

void VulkanEngine::updateUniformBuffer(uint32_t image) {
    UniformBlock block;
    {
        std::lock_guard lock(cameraMutex);
        block = cam.uniformBlock();
    }
    std::memcpy(sc.uniformBuffers[image].mapped(), &block, sizeof(UniformBlock));
}

Capacities VulkanEngine::bufferCapacity() {
    std::lock_guard lock(capacityMutex);
    return bufferCapacities;
}
