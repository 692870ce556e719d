// Owners of Vulkan objects. Each destroys its object when it goes (or is reset), can be moved but
// never copied, and is made by a function that turns a failure into the engine's fixed message.
// Objects that depend on one another are kept in structs declared in the order they are made,
// so destroying the struct (renew) tears them down in reverse without a hand-written list.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "render/VulkanCheck.h"

namespace gpu {

// An object made from a parent (instance or device) and destroyed through it.
template <typename Parent, typename T, auto Destroy> class Child {
  public:
    using Handle = T;

    Child() = default;
    Child(Parent parent, T handle) : parent_(parent), handle_(handle) {}
    Child(Child&& other) noexcept
        : parent_(other.parent_), handle_(std::exchange(other.handle_, VK_NULL_HANDLE)) {}
    Child& operator=(Child&& other) noexcept {
        if (this != &other) {
            reset();
            parent_ = other.parent_;
            handle_ = std::exchange(other.handle_, VK_NULL_HANDLE);
        }
        return *this;
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { reset(); }

    T get() const { return handle_; }
    // For calls that take an array: this one object.
    const T* ptr() const { return &handle_; }
    explicit operator bool() const { return handle_ != VK_NULL_HANDLE; }
    void reset() {
        if (handle_ != VK_NULL_HANDLE)
            Destroy(parent_, handle_, nullptr);
        handle_ = VK_NULL_HANDLE;
    }

  private:
    Parent parent_ = VK_NULL_HANDLE;
    T handle_ = VK_NULL_HANDLE;
};

// An object with no parent: the instance and the device.
template <typename T, auto Destroy> class Root {
  public:
    Root() = default;
    explicit Root(T handle) : handle_(handle) {}
    Root(Root&& other) noexcept : handle_(std::exchange(other.handle_, VK_NULL_HANDLE)) {}
    Root& operator=(Root&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, VK_NULL_HANDLE);
        }
        return *this;
    }
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;
    ~Root() { reset(); }

    T get() const { return handle_; }
    explicit operator bool() const { return handle_ != VK_NULL_HANDLE; }
    void reset() {
        if (handle_ != VK_NULL_HANDLE)
            Destroy(handle_, nullptr);
        handle_ = VK_NULL_HANDLE;
    }

  private:
    T handle_ = VK_NULL_HANDLE;
};

// The messenger's functions come from the instance at run time.
inline void destroyDebugMessenger(VkInstance instance, VkDebugUtilsMessengerEXT messenger,
                                  const VkAllocationCallbacks* allocator) {
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroy)
        destroy(instance, messenger, allocator);
}

using Instance = Root<VkInstance, vkDestroyInstance>;
using Device = Root<VkDevice, vkDestroyDevice>;
using Surface = Child<VkInstance, VkSurfaceKHR, vkDestroySurfaceKHR>;
using DebugMessenger = Child<VkInstance, VkDebugUtilsMessengerEXT, destroyDebugMessenger>;

template <typename T, auto Destroy> using DeviceChild = Child<VkDevice, T, Destroy>;
using Swapchain = DeviceChild<VkSwapchainKHR, vkDestroySwapchainKHR>;
using Semaphore = DeviceChild<VkSemaphore, vkDestroySemaphore>;
using Fence = DeviceChild<VkFence, vkDestroyFence>;
using Memory = DeviceChild<VkDeviceMemory, vkFreeMemory>; // freeing also unmaps
using BufferHandle = DeviceChild<VkBuffer, vkDestroyBuffer>;
using ImageHandle = DeviceChild<VkImage, vkDestroyImage>;
using ImageView = DeviceChild<VkImageView, vkDestroyImageView>;
using Sampler = DeviceChild<VkSampler, vkDestroySampler>;
using ShaderModule = DeviceChild<VkShaderModule, vkDestroyShaderModule>;
using RenderPass = DeviceChild<VkRenderPass, vkDestroyRenderPass>;
using PipelineLayout = DeviceChild<VkPipelineLayout, vkDestroyPipelineLayout>;
using Pipeline = DeviceChild<VkPipeline, vkDestroyPipeline>;
using Framebuffer = DeviceChild<VkFramebuffer, vkDestroyFramebuffer>;
using DescriptorSetLayout = DeviceChild<VkDescriptorSetLayout, vkDestroyDescriptorSetLayout>;
using DescriptorPool = DeviceChild<VkDescriptorPool, vkDestroyDescriptorPool>; // frees its sets
using CommandPool = DeviceChild<VkCommandPool, vkDestroyCommandPool>;

// Makes a device object with its vkCreate... function; a failure throws `message`.
template <typename Owner, typename Create, typename Info>
Owner create(VkDevice device, Create createFunction, const Info& info, const char* message) {
    typename Owner::Handle handle = VK_NULL_HANDLE;
    check(createFunction(device, &info, nullptr, &handle), message);
    return Owner(device, handle);
}

// A graphics pipeline; a failure throws `message`.
Pipeline createGraphicsPipeline(VkDevice device, const VkGraphicsPipelineCreateInfo& info,
                                const char* message);

// What allocations need to know of the device.
struct Context {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;

    // First memory type allowed by typeFilter that has all of `properties`.
    uint32_t findMemoryType(uint32_t typeFilter, VkMemoryPropertyFlags properties) const;
};

// A buffer bound to memory of its own. Host-visible buffers may stay mapped for their life.
class Buffer {
  public:
    Buffer() = default;
    Buffer(const Context& context, VkDeviceSize size, VkBufferUsageFlags usage,
           VkMemoryPropertyFlags properties);
    // A host-visible transfer source holding a copy of `size` bytes of `data`.
    static Buffer staging(const Context& context, const void* data, VkDeviceSize size);

    VkBuffer get() const { return buffer_.get(); }
    const VkBuffer* ptr() const { return buffer_.ptr(); }
    // Maps the whole buffer until it goes.
    void* map();
    void* mapped() const { return mapped_; }

  private:
    VkDevice device_ = VK_NULL_HANDLE;
    VkDeviceSize size_ = 0;
    Memory memory_;
    BufferHandle buffer_;
    void* mapped_ = nullptr;
};

// A 2D image bound to memory of its own, with an optional view of all its levels.
class Image {
  public:
    struct Shape {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t mipLevels = 1;
        VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
        VkFormat format = VK_FORMAT_UNDEFINED;
        VkImageTiling tiling = VK_IMAGE_TILING_OPTIMAL;
    };

    Image() = default;
    Image(const Context& context, const Shape& shape, VkImageUsageFlags usage,
          VkMemoryPropertyFlags properties);

    VkImage get() const { return image_.get(); }
    VkDeviceMemory memory() const { return memory_.get(); }
    const Shape& shape() const { return shape_; }
    void createView(VkImageAspectFlags aspect);
    VkImageView view() const { return view_.get(); }

  private:
    VkDevice device_ = VK_NULL_HANDLE;
    Shape shape_;
    Memory memory_;
    ImageHandle image_;
    ImageView view_;
};

ImageView createImageView(VkDevice device, VkImage image, VkFormat format,
                          VkImageAspectFlags aspect, uint32_t mipLevels);

// Mip levels [first, first + count) of a colour image.
struct Levels {
    uint32_t first = 0;
    uint32_t count = 1;
};

// Records a layout change of a colour image's levels, with the accesses and stages it orders.
void imageBarrier(VkCommandBuffer commandBuffer, VkImage image, Levels levels,
                  VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkImageLayout oldLayout,
                  VkImageLayout newLayout, VkPipelineStageFlags srcStage,
                  VkPipelineStageFlags dstStage);

// Command buffers allocated together from a pool, freed together.
class CommandBuffers {
  public:
    CommandBuffers() = default;
    CommandBuffers(VkDevice device, VkCommandPool pool, uint32_t count);
    CommandBuffers(CommandBuffers&& other) noexcept { *this = std::move(other); }
    CommandBuffers& operator=(CommandBuffers&& other) noexcept;
    CommandBuffers(const CommandBuffers&) = delete;
    CommandBuffers& operator=(const CommandBuffers&) = delete;
    ~CommandBuffers() { reset(); }

    VkCommandBuffer operator[](size_t i) const { return buffers_[i]; }
    size_t size() const { return buffers_.size(); }
    void reset();
    // Leaves the buffers to the pool, which frees them when it goes: for buffers that may still
    // be pending after a failure, which must not be freed before the device is idle.
    void release() { buffers_.clear(); }

  private:
    VkDevice device_ = VK_NULL_HANDLE;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> buffers_;
};

// Destroys a group of owners in the reverse order of their declaration and leaves a fresh,
// empty group in its place (move-assigning an empty group would go in declaration order).
template <typename T> void renew(T& group) {
    std::destroy_at(&group);
    std::construct_at(&group);
}

} // namespace gpu
