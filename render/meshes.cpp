// Mesh upload, the per-slot instance, indirect and outline buffers, and the per-frame writes.
#include "render/VulkanEngine.h"

#include <cstring>

void VulkanEngine::createMeshes() {
    capacities = Capacities::from(*geometry);
    meshCounts = buildMeshes(capacities.polyPoints, vertices, indices);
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
    for (SlotBuffers& slot : slots) {
        createBuffer(sizeof(DrawCommands), VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT, hostVisible,
                     slot.indirectBuffer, slot.indirectMemory);
        vkMapMemory(device, slot.indirectMemory, 0, sizeof(DrawCommands), 0, &slot.indirectMapped);
        std::memcpy(slot.indirectMapped, frameData.drawCommands.data(), sizeof(DrawCommands));
        createBuffer(instanceSize, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, hostVisible,
                     slot.instanceBuffer, slot.instanceMemory);
        vkMapMemory(device, slot.instanceMemory, 0, instanceSize, 0, &slot.instanceMapped);
        createBuffer(polySize, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, hostVisible, slot.polyBuffer,
                     slot.polyMemory);
        vkMapMemory(device, slot.polyMemory, 0, polySize, 0, &slot.polyMapped);
    }
}

void VulkanEngine::updateModelBuffers() {
    // The slot's buffers are free: drawFrame waited for this slot's fence.
    frameData.update(*geometry, capacities);
    SlotBuffers& slot = slots[currentFrame];
    std::memcpy(slot.indirectMapped, frameData.drawCommands.data(), sizeof(DrawCommands));
    if (!frameData.instances.empty())
        std::memcpy(slot.instanceMapped, frameData.instances.data(),
                    frameData.instances.size() * sizeof(InstanceData));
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
    vkMapMemory(device, uniformBuffersMemory[image], 0, sizeof(UniformBlock), 0, &mapped);
    std::memcpy(mapped, &block, sizeof(UniformBlock));
    vkUnmapMemory(device, uniformBuffersMemory[image]);
}
