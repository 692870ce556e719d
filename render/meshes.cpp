// Mesh upload, the per-slot instance, indirect and outline buffers, and the per-frame writes.
#include "render/VulkanCheck.h"
#include "render/VulkanEngine.h"

#include <cstring>

void VulkanEngine::createMeshes() {
    capacities = Capacities::from(*geometry);
    meshCounts = buildMeshes(capacities.polyPoints, vertices, indices);
    frameData.layout =
        drawIndirectFirstInstanceEnabled ? InstanceLayout::Packed : InstanceLayout::Regions;
    createDataBuffer(vertices, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, vertexBuffer, vertexBufferMemory);
    createDataBuffer(indices, VK_BUFFER_USAGE_INDEX_BUFFER_BIT, indexBuffer, indexBufferMemory);
    frameData.drawCommands = initialDrawCommands(meshCounts);
    createSlotBuffers();
    loadTexture(textureImage, textureImageMemory, textureView, textureSampler);
}

template <typename T>
void VulkanEngine::createDataBuffer(const std::vector<T>& data, VkBufferUsageFlags usage,
                                    VkBuffer& buffer, VkDeviceMemory& memory) {
    const VkDeviceSize size = sizeof(T) * data.size();
    VkBuffer staging = VK_NULL_HANDLE;
    VkDeviceMemory stagingMemory = VK_NULL_HANDLE;
    createStagingBuffer(data.data(), size, staging, stagingMemory);
    try {
        createBuffer(size, usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                     VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, buffer, memory);
    } catch (...) {
        vkDestroyBuffer(device, staging, nullptr);
        vkFreeMemory(device, stagingMemory, nullptr);
        throw;
    }
    VkCommandBuffer cb = createOneTime();
    VkBufferCopy region{0, 0, size};
    vkCmdCopyBuffer(cb, staging, buffer, 1, &region);
    submitOneTime(cb);
    vkDestroyBuffer(device, staging, nullptr);
    vkFreeMemory(device, stagingMemory, nullptr);
}

template void VulkanEngine::createDataBuffer<Vertex>(const std::vector<Vertex>&, VkBufferUsageFlags,
                                                     VkBuffer&, VkDeviceMemory&);
template void VulkanEngine::createDataBuffer<uint16_t>(const std::vector<uint16_t>&,
                                                       VkBufferUsageFlags, VkBuffer&,
                                                       VkDeviceMemory&);

void VulkanEngine::createSlotBuffers() {
    const VkMemoryPropertyFlags hostVisible =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // Zero-sized buffers are not allowed; an outline capacity of 0 still gets one vertex.
    const VkDeviceSize instanceSize = capacities.instances() * sizeof(InstanceData);
    const VkDeviceSize polySize = std::max<VkDeviceSize>(capacities.polyPoints, 1) * sizeof(Vertex);
    const char* mapMessage = "Failed to map memory!";
    for (SlotBuffers& slot : slots) {
        createBuffer(sizeof(DrawCommands), VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT, hostVisible,
                     slot.indirectBuffer, slot.indirectMemory);
        check(vkMapMemory(device, slot.indirectMemory, 0, sizeof(DrawCommands), 0,
                          &slot.indirectMapped),
              mapMessage);
        std::memcpy(slot.indirectMapped, frameData.drawCommands.data(), sizeof(DrawCommands));
        createBuffer(instanceSize, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, hostVisible,
                     slot.instanceBuffer, slot.instanceMemory);
        check(vkMapMemory(device, slot.instanceMemory, 0, instanceSize, 0, &slot.instanceMapped),
              mapMessage);
        createBuffer(polySize, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, hostVisible, slot.polyBuffer,
                     slot.polyMemory);
        check(vkMapMemory(device, slot.polyMemory, 0, polySize, 0, &slot.polyMapped), mapMessage);
    }
}

void VulkanEngine::updateModelBuffers() {
    // The slot's buffers are free: drawFrame waited for this slot's fence.
    frameData.update(*geometry, capacities);
    SlotBuffers& slot = slots[currentFrame];
    std::memcpy(slot.indirectMapped, frameData.drawCommands.data(), sizeof(DrawCommands));
    auto* instanceRecords = static_cast<InstanceData*>(slot.instanceMapped);
    for (const InstanceRun& run : frameData.runs)
        if (run.count > 0)
            std::memcpy(instanceRecords + run.target, frameData.instances.data() + run.first,
                        size_t(run.count) * sizeof(InstanceData));
    if (!frameData.polyVertices.empty())
        std::memcpy(slot.polyMapped, frameData.polyVertices.data(),
                    frameData.polyVertices.size() * sizeof(Vertex));
}

void VulkanEngine::updateUniformBuffer(uint32_t image) {
    UniformBlock block;
    {
        std::lock_guard lock(cameraMutex);
        block = cam.uniformBlock();
    }
    void* mapped = nullptr;
    check(vkMapMemory(device, uniformBuffersMemory[image], 0, sizeof(UniformBlock), 0, &mapped),
          "Failed to map memory!");
    std::memcpy(mapped, &block, sizeof(UniformBlock));
    vkUnmapMemory(device, uniformBuffersMemory[image]);
}
