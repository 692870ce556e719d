// Making the owners of buffers, images and command buffers.
#include "render/VulkanObjects.h"

#include <cstring>
#include <stdexcept>

namespace gpu {

namespace {

// Memory for `object` with `properties`, bound to it; failures throw the given messages.
template <auto Requirements, auto Bind, typename Handle>
Memory allocateFor(const Context& context, Handle object, VkMemoryPropertyFlags properties,
                   const char* allocateMessage, const char* bindMessage) {
    // Requirements and Bind are template arguments, so one body serves both buffers and images.
    // Each object gets its own allocation of exactly requirements.size, bound at offset 0.
    VkMemoryRequirements requirements;
    Requirements(context.device, object, &requirements);
    VkMemoryAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    alloc.allocationSize = requirements.size;
    alloc.memoryTypeIndex = context.findMemoryType(requirements.memoryTypeBits, properties);
    Memory memory = create<Memory>(context.device, vkAllocateMemory, alloc, allocateMessage);
    check(Bind(context.device, object, memory.get(), 0), bindMessage);
    return memory;
}

} // namespace

// Bit i of typeFilter allows memory type i. The lowest allowed index whose flags include every
// requested property wins, even if it has extra flags. Example: filter 0b0110 skips type 0 and
// returns type 1 if it qualifies, otherwise type 2. It throws when no type fits.
uint32_t Context::findMemoryType(uint32_t typeFilter, VkMemoryPropertyFlags properties) const {
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memory);
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i)
        if ((typeFilter & (1u << i)) &&
            (memory.memoryTypes[i].propertyFlags & properties) == properties)
            return i;
    throw std::runtime_error("Failed to find a suitable memory type!");
}

Buffer::Buffer(const Context& context, VkDeviceSize size, VkBufferUsageFlags usage,
               VkMemoryPropertyFlags properties)
    : device_(context.device), size_(size) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    // Exclusive sharing means one queue family owns the buffer at a time.
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    buffer_ = create<BufferHandle>(device_, vkCreateBuffer, info, "Failed to create buffer!");
    memory_ = allocateFor<vkGetBufferMemoryRequirements, vkBindBufferMemory>(
        context, buffer_.get(), properties, "Failed to allocate buffer memory!",
        "Failed to bind buffer memory!");
}

// Maps the whole buffer, copies `size` bytes from `data` and unmaps again. HOST_COHERENT means the
// write needs no flush, and mapped_ stays unset.
Buffer Buffer::staging(const Context& context, const void* data, VkDeviceSize size) {
    Buffer buffer(context, size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                  VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    void* mapped = nullptr;
    check(vkMapMemory(context.device, buffer.memory_.get(), 0, size, 0, &mapped),
          "Failed to map memory!");
    std::memcpy(mapped, data, size);
    vkUnmapMemory(context.device, buffer.memory_.get());
    return buffer;
}

// Maps the whole buffer on the first call only and caches the pointer; later calls return that
// same pointer, and nothing here unmaps it.
void* Buffer::map() {
    if (!mapped_)
        check(vkMapMemory(device_, memory_.get(), 0, size_, 0, &mapped_), "Failed to map memory!");
    return mapped_;
}

Image::Image(const Context& context, const Shape& shape, VkImageUsageFlags usage,
             VkMemoryPropertyFlags properties)
    : device_(context.device), shape_(shape) {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.extent = {shape.width, shape.height, 1};
    info.mipLevels = shape.mipLevels;
    info.arrayLayers = 1;
    info.format = shape.format;
    info.tiling = shape.tiling;
    // Images start in UNDEFINED, so the first barrier recorded for them must use UNDEFINED as its
    // old layout.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    info.usage = usage;
    info.samples = shape.samples;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image_ = create<ImageHandle>(device_, vkCreateImage, info, "Failed to create image!");
    memory_ = allocateFor<vkGetImageMemoryRequirements, vkBindImageMemory>(
        context, image_.get(), properties, "Failed to allocate image memory!",
        "Failed to bind image memory!");
}

void Image::createView(VkImageAspectFlags aspect) {
    // The view spans all mip levels in the shape and replaces any view already held.
    view_ = createImageView(device_, image_.get(), shape_.format, aspect, shape_.mipLevels);
}

ImageView createImageView(VkDevice device, VkImage image, VkFormat format,
                          VkImageAspectFlags aspect, uint32_t mipLevels) {
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    // Starts at level 0 and covers one array layer, matching the single-layer images created
    // above.
    info.subresourceRange = {aspect, 0, mipLevels, 0, 1};
    return create<ImageView>(device, vkCreateImageView, info, "Failed to create image view!");
}

Pipeline createGraphicsPipeline(VkDevice device, const VkGraphicsPipelineCreateInfo& info,
                                const char* message) {
    VkPipeline pipeline = VK_NULL_HANDLE;
    // No pipeline cache is used and exactly one pipeline is created; the result must pass `check`
    // before being wrapped.
    check(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline), message);
    return Pipeline(device, pipeline);
}

void imageBarrier(VkCommandBuffer commandBuffer, VkImage image, Levels levels,
                  VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkImageLayout oldLayout,
                  VkImageLayout newLayout, VkPipelineStageFlags srcStage,
                  VkPipelineStageFlags dstStage) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    // Only the color aspect and layer 0 are covered; ignored queue family indices mean no
    // ownership transfer.
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, levels.first, levels.count, 0, 1};
    vkCmdPipelineBarrier(commandBuffer, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

CommandBuffers::CommandBuffers(VkDevice device, VkCommandPool pool, uint32_t count)
    : device_(device), pool_(pool) {
    VkCommandBufferAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    alloc.commandPool = pool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = count;
    // Allocation fills a temporary, and buffers_ receives it only after `check` passes.
    std::vector<VkCommandBuffer> buffers(count, VK_NULL_HANDLE);
    check(vkAllocateCommandBuffers(device, &alloc, buffers.data()),
          "Failed to allocate command buffers!");
    buffers_ = std::move(buffers);
}

CommandBuffers& CommandBuffers::operator=(CommandBuffers&& other) noexcept {
    if (this != &other) {
        // Frees this object's own buffers first; the exchange leaves other.buffers_ empty, so its
        // later reset frees nothing.
        reset();
        device_ = other.device_;
        pool_ = other.pool_;
        buffers_ = std::exchange(other.buffers_, {});
    }
    return *this;
}

void CommandBuffers::reset() {
    // vkFreeCommandBuffers requires a count above zero, hence the empty check; clearing afterwards
    // makes a repeated reset harmless.
    if (!buffers_.empty())
        vkFreeCommandBuffers(device_, pool_, uint32_t(buffers_.size()), buffers_.data());
    buffers_.clear();
}

} // namespace gpu
