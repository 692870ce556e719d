// Instance, surface, device choice, device-lifetime objects and one-time command submission.
#include "render/VulkanCheck.h"
#include "render/VulkanEngine.h"
#include "render/VulkanObjects.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <xcb/xcb.h>
// after xcb.h, which it needs
#include <vulkan/vulkan_xcb.h>

// Device extensions every candidate must list; examineDevice rejects a device missing any of them,
// and createLogicalDevice enables all of them.
const std::vector<const char*> VulkanEngine::requiredExtensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};

namespace {

// Recorded per device by examineDevice and added to the device's extensions in
// createLogicalDevice, since a device that lists this extension must have it enabled.
constexpr const char* PORTABILITY_SUBSET = "VK_KHR_portability_subset";
// Requested only when options.validation is set; vkCreateInstance fails if the layer is not
// installed.
constexpr const char* VALIDATION_LAYER = "VK_LAYER_KHRONOS_validation";

// Linear scan with strcmp over the listed names; an empty list yields false.
bool hasExtension(const std::vector<VkExtensionProperties>& available, const char* name) {
    return std::any_of(available.begin(), available.end(), [name](const VkExtensionProperties& e) {
        return std::strcmp(e.extensionName, name) == 0;
    });
}

// Severity and type are not looked at here, because messengerInfo's masks already limit what
// arrives. user is the EngineOptions pointer placed in pUserData. Returning VK_FALSE lets the
// Vulkan call that raised the message carry on.
VKAPI_ATTR VkBool32 VKAPI_CALL debugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                             VkDebugUtilsMessageTypeFlagsEXT,
                                             const VkDebugUtilsMessengerCallbackDataEXT* data,
                                             void* user) {
    const auto* options = static_cast<const EngineOptions*>(user);
    if (options->onValidationMessage && data && data->pMessage)
        options->onValidationMessage(data->pMessage);
    return VK_FALSE;
}

// The same info is chained into vkCreateInstance and then used to create the lasting messenger.
// Only warnings and errors of the general, validation and performance types reach debugCallback.
// The callback reads options on every message, so the EngineOptions it points to must outlive the
// instance. pUserData is a non-const void*, hence the const_cast.
VkDebugUtilsMessengerCreateInfoEXT messengerInfo(const EngineOptions* options) {
    VkDebugUtilsMessengerCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                           VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    info.pfnUserCallback = debugCallback;
    info.pUserData = const_cast<EngineOptions*>(options);
    return info;
}

// What a device offers for our surface.
struct DeviceSupport {
    // Set only when queues, required extensions, surface formats and present modes are all found;
    // pickPhysicalDevice reads the other fields only when this is true.
    bool suitable = false;
    bool portability = false;
    uint32_t graphicsFamily = 0;
    uint32_t presentFamily = 0;
};

// Checks queue families first, then extensions, then surface formats and present modes. Any check
// that fails returns early with suitable still false.
DeviceSupport examineDevice(VkPhysicalDevice device, VkSurfaceKHR surface,
                            const std::vector<const char*>& required) {
    DeviceSupport support;
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, families.data());
    bool graphics = false, present = false;
    // Families are visited in order until both roles are filled, and a later graphics family
    // overwrites an earlier one. For example, with family 0 graphics-only and family 1 graphics
    // and present, the loop ends with both roles on family 1. With family 0 graphics-only and
    // family 1 present-only, graphics stays 0 and present becomes 1.
    for (uint32_t i = 0; i < familyCount && !(graphics && present); ++i) {
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
            support.graphicsFamily = i;
            graphics = true;
        }
        VkBool32 presentSupport = VK_FALSE;
        // Present support is asked for each visited family; a failing query goes to check rather
        // than just skipping the device.
        check(vkGetPhysicalDeviceSurfaceSupportKHR(device, i, surface, &presentSupport),
              "Failed to query surface support!");
        if (presentSupport) {
            support.presentFamily = i;
            present = true;
        }
    }
    if (!graphics || !present)
        return support;

    const std::vector<VkExtensionProperties> extensions = enumerate<VkExtensionProperties>(
        [device](uint32_t* count, VkExtensionProperties* data) {
            return vkEnumerateDeviceExtensionProperties(device, nullptr, count, data);
        },
        "Failed to query device extensions!");
    for (const char* name : required)
        if (!hasExtension(extensions, name))
            return support;
    // Noted so that createLogicalDevice enables the subset, and so that pickPhysicalDevice prefers
    // a device without it.
    support.portability = hasExtension(extensions, PORTABILITY_SUBSET);

    // Only the counts are requested, with a null data pointer; a count of zero for either means no
    // swapchain can be made on this surface.
    uint32_t formatCount = 0, modeCount = 0;
    check(vkGetPhysicalDeviceSurfaceFormatsKHR(device, surface, &formatCount, nullptr),
          "Failed to query surface formats!");
    check(vkGetPhysicalDeviceSurfacePresentModesKHR(device, surface, &modeCount, nullptr),
          "Failed to query present modes!");
    support.suitable = formatCount > 0 && modeCount > 0;
    return support;
}

} // namespace

// The order matters: the surface needs the instance, device choice needs the surface to test
// present support, and the sample count needs physicalDevice. The command pool uses
// graphicsFamily, so it comes after device choice. The camera is reset under cameraMutex, and the
// swapchain and what depends on it are built last from everything before.
void VulkanEngine::initVulkan() {
    createInstance();
    createSurface();
    pickPhysicalDevice();
    createLogicalDevice();
    msaaSamples = getMaxUsableSampleCount();
    createDescriptorSetLayout();
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.queueFamilyIndex = graphicsFamily;
    dev.commandPool = gpu::create<gpu::CommandPool>(vkDevice(), vkCreateCommandPool, poolInfo,
                                                    "Failed to create graphics command pool!");
    createMeshes();
    createSyncObjects();
    {
        std::lock_guard lock(cameraMutex);
        cam = Camera();
    }
    createSwapchainAndDependents();
}

void VulkanEngine::createInstance() {
    const std::vector<VkExtensionProperties> available = enumerate<VkExtensionProperties>(
        [](uint32_t* count, VkExtensionProperties* data) {
            return vkEnumerateInstanceExtensionProperties(nullptr, count, data);
        },
        "Failed to create instance!");

    // The surface and XCB surface extensions are always requested, because createSurface needs
    // them.
    std::vector<const char*> extensions = {VK_KHR_SURFACE_EXTENSION_NAME,
                                           VK_KHR_XCB_SURFACE_EXTENSION_NAME};
    // Portability enumeration lists devices that implement only a subset of Vulkan; an older
    // loader without it still lists every complete device.
    VkInstanceCreateFlags flags = 0;
    if (hasExtension(available, VK_KHR_PORTABILITY_ENUMERATION_EXTENSION_NAME)) {
        extensions.push_back(VK_KHR_PORTABILITY_ENUMERATION_EXTENSION_NAME);
        flags |= VK_INSTANCE_CREATE_ENUMERATE_PORTABILITY_BIT_KHR;
    }
    // With apiVersion 1.0 this is only an instance extension; the portability subset depends on
    // it.
    if (hasExtension(available, VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME))
        extensions.push_back(VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME);

    std::vector<const char*> layers;
    // Built even when validation is off, but used only when it is on. It must stay alive through
    // both vkCreateInstance and the creation of the messenger below.
    VkDebugUtilsMessengerCreateInfoEXT debugInfo = messengerInfo(&options);
    if (options.validation) {
        layers.push_back(VALIDATION_LAYER);
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Korvane";
    app.applicationVersion = VK_MAKE_VERSION(2, 0, 0);
    app.pEngineName = nullptr;
    app.engineVersion = VK_MAKE_VERSION(1, 0, 0);
    app.apiVersion = VK_API_VERSION_1_0;

    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.flags = flags;
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = uint32_t(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    info.enabledLayerCount = uint32_t(layers.size());
    info.ppEnabledLayerNames = layers.data();
    if (options.validation)
        info.pNext = &debugInfo; // also reports on instance creation and destruction
    VkInstance instance = VK_NULL_HANDLE;
    check(vkCreateInstance(&info, nullptr, &instance), "Failed to create instance!");
    // dev.instance is set before the messenger step, which can throw, so cleanup still finds the
    // instance.
    dev.instance = gpu::Instance(instance);

    if (options.validation) {
        // The messenger creator is an extension function and must be loaded by name. A null
        // pointer or a failed call both throw.
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
        VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
        if (!create || create(instance, &debugInfo, nullptr, &messenger) != VK_SUCCESS)
            throw std::runtime_error("Failed to set up the validation messenger!");
        dev.debugMessenger = gpu::DebugMessenger(instance, messenger);
    }
}

// Builds the surface from the XCB connection and window given to the constructor; it needs
// dev.instance to exist.
void VulkanEngine::createSurface() {
    VkXcbSurfaceCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR;
    info.connection = connection;
    info.window = window;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    check(vkCreateXcbSurfaceKHR(dev.instance.get(), &info, nullptr, &surface),
          "Failed to create Xcb surface");
    dev.surface = gpu::Surface(dev.instance.get(), surface);
}

void VulkanEngine::pickPhysicalDevice() {
    const char* noDevices = "Failed to find GPUs with Vulkan support!";
    const VkInstance instance = dev.instance.get();
    const std::vector<VkPhysicalDevice> devices = enumerate<VkPhysicalDevice>(
        [instance](uint32_t* count, VkPhysicalDevice* data) {
            return vkEnumeratePhysicalDevices(instance, count, data);
        },
        noDevices);
    // A zero count is reported with the same message as a failed enumeration.
    if (devices.empty())
        throw std::runtime_error(noDevices);

    // A complete implementation wins over one that offers only the portability subset.
    VkPhysicalDevice chosen = VK_NULL_HANDLE;
    // A suitable device that uses the portability subset is kept only until a complete one
    // appears. For devices [A subset, B complete], B is chosen; for [A complete, B subset], the
    // loop breaks at A; for two subset devices, the last one (B) is kept.
    for (VkPhysicalDevice candidate : devices) {
        const DeviceSupport support =
            examineDevice(candidate, dev.surface.get(), requiredExtensions);
        if (!support.suitable)
            continue;
        chosen = candidate;
        graphicsFamily = support.graphicsFamily;
        presentFamily = support.presentFamily;
        portabilitySubset = support.portability;
        if (!support.portability)
            break;
    }
    if (chosen == VK_NULL_HANDLE)
        throw std::runtime_error("Failed to find a suitable GPU!");
    physicalDevice = chosen;

    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    // The name is written under nameMutex because deviceName() reads it from another thread.
    std::lock_guard lock(nameMutex);
    chosenDeviceName = properties.deviceName;
}

void VulkanEngine::createLogicalDevice() {
    VkPhysicalDeviceFeatures supported;
    vkGetPhysicalDeviceFeatures(physicalDevice, &supported);

    // Every queue entry points at this value, so it must live until vkCreateDevice returns.
    const float priority = 1.0f;
    std::vector<VkDeviceQueueCreateInfo> queues;
    // Ordering the two indices lets an equal pair collapse into one entry, because a family index
    // may appear only once. Families 0 and 0 give a single entry; families 2 and 0 give entries 0
    // and 2.
    for (uint32_t family :
         {std::min(graphicsFamily, presentFamily), std::max(graphicsFamily, presentFamily)}) {
        if (!queues.empty() && queues.back().queueFamilyIndex == family)
            continue;
        VkDeviceQueueCreateInfo q{};
        q.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        q.queueFamilyIndex = family;
        q.queueCount = 1;
        q.pQueuePriorities = &priority;
        queues.push_back(q);
    }

    // Features start zeroed and only supported ones are turned on; multiDrawIndirect and
    // drawIndirectFirstInstance also need the matching option to be set.
    VkPhysicalDeviceFeatures features{};
    features.samplerAnisotropy = supported.samplerAnisotropy;
    features.multiDrawIndirect =
        options.useMultiDrawIndirect ? supported.multiDrawIndirect : VK_FALSE;
    features.sampleRateShading = supported.sampleRateShading;
    // The indirect draws name their first instance record; without this feature every
    // firstInstance must be 0, and the instance buffer is laid out in regions instead.
    features.drawIndirectFirstInstance =
        options.useDrawIndirectFirstInstance ? supported.drawIndirectFirstInstance : VK_FALSE;
    // The enabled flags tell later code what it may use; anisotropy and sample-rate shading follow
    // device support alone.
    enabled.samplerAnisotropy = supported.samplerAnisotropy == VK_TRUE;
    enabled.multiDrawIndirect = features.multiDrawIndirect == VK_TRUE;
    enabled.sampleRateShading = supported.sampleRateShading == VK_TRUE;
    enabled.drawIndirectFirstInstance = features.drawIndirectFirstInstance == VK_TRUE;

    // A copy, so that adding the portability name leaves the static list unchanged.
    std::vector<const char*> extensions = requiredExtensions;
    if (portabilitySubset)
        extensions.push_back(PORTABILITY_SUBSET);

    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = uint32_t(queues.size());
    info.pQueueCreateInfos = queues.data();
    info.pEnabledFeatures = &features;
    info.enabledExtensionCount = uint32_t(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    VkDevice device = VK_NULL_HANDLE;
    check(vkCreateDevice(physicalDevice, &info, nullptr, &device),
          "Failed to create logical device!");
    dev.device = gpu::Device(device);
    // Queue index 0 because each family was given one queue; when the families match, both handles
    // name the same queue.
    vkGetDeviceQueue(device, graphicsFamily, 0, &graphicsQueue);
    vkGetDeviceQueue(device, presentFamily, 0, &presentQueue);
}

// Takes the counts both colour and depth framebuffers support, since a multisampled pass uses
// both, then picks the highest. For example, colour 1|2|4|8 and depth 1|2|4 intersect to 1|2|4,
// which gives 4 samples. If none of the listed bits is set, the result is a single sample.
VkSampleCountFlagBits VulkanEngine::getMaxUsableSampleCount() {
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    const VkSampleCountFlags counts = properties.limits.framebufferColorSampleCounts &
                                      properties.limits.framebufferDepthSampleCounts;
    for (VkSampleCountFlagBits bit :
         {VK_SAMPLE_COUNT_64_BIT, VK_SAMPLE_COUNT_32_BIT, VK_SAMPLE_COUNT_16_BIT,
          VK_SAMPLE_COUNT_8_BIT, VK_SAMPLE_COUNT_4_BIT, VK_SAMPLE_COUNT_2_BIT})
        if (counts & bit)
            return bit;
    return VK_SAMPLE_COUNT_1_BIT;
}

void VulkanEngine::createDescriptorSetLayout() {
    // The camera's matrices, the selection pattern and the label glyphs.
    const VkDescriptorSetLayoutBinding bindings[3] = {
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
        {2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    // Must equal the number of entries in bindings.
    info.bindingCount = 3;
    info.pBindings = bindings;
    dev.descriptorSetLayout = gpu::create<gpu::DescriptorSetLayout>(
        vkDevice(), vkCreateDescriptorSetLayout, info, "Failed to create descriptor set layout!");
}

// Creates one acquire semaphore and one fence per frame slot. Each fence starts signalled so that
// the first vkWaitForFences in drawFrame for each slot returns at once.
void VulkanEngine::createSyncObjects() {
    VkSemaphoreCreateInfo semaphoreInfo{};
    semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    const char* message = "Failed to create synchronization objects for a frame!";
    for (int i = 0; i < FRAME_SLOTS; ++i) {
        dev.imageAvailable[i] =
            gpu::create<gpu::Semaphore>(vkDevice(), vkCreateSemaphore, semaphoreInfo, message);
        dev.inFlightFences[i] =
            gpu::create<gpu::Fence>(vkDevice(), vkCreateFence, fenceInfo, message);
    }
}

void VulkanEngine::cleanup() {
    // Whatever initVulkan got to before failing is torn down too, in the reverse order of its
    // making. Everything is destroyed even when the wait fails; the failure is reported
    // afterwards.
    VkResult idle = VK_SUCCESS;
    // No device means initVulkan failed before createLogicalDevice, and there is nothing to wait
    // for.
    if (dev.device)
        idle = vkDeviceWaitIdle(vkDevice());
    // Swapchain objects are reset before the device objects they were made from.
    gpu::renew(sc);
    gpu::renew(dev);
    check(idle, "Failed to wait for the device to be idle!");
}

// Allocates one command buffer from the graphics pool, lets record fill it, then submits it
// without a fence. It blocks until the graphics queue is idle, so when it returns normally the
// work is complete and the buffer is freed with commands.
void VulkanEngine::runOneTime(const std::function<void(VkCommandBuffer)>& record) {
    gpu::CommandBuffers commands(vkDevice(), dev.commandPool.get(), 1);
    VkCommandBuffer commandBuffer = commands[0];
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    check(vkBeginCommandBuffer(commandBuffer, &begin), "Failed to begin recording command buffer!");
    record(commandBuffer);
    check(vkEndCommandBuffer(commandBuffer), "Failed to end recording command buffer!");
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    check(vkQueueSubmit(graphicsQueue, 1, &submit, VK_NULL_HANDLE),
          "Failed to submit command buffer!");
    if (vkQueueWaitIdle(graphicsQueue) != VK_SUCCESS) {
        // It may still be pending: the pool frees it once cleanup has waited for the device.
        commands.release();
        throw std::runtime_error("Failed to wait for the graphics queue!");
    }
}

std::vector<char> VulkanEngine::readFile(const std::string& path) {
    // Opening at the end makes tellg return the size; the stream is then rewound and read in one
    // call. An empty file gives an empty vector.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        throw std::runtime_error("Failed to open file!");
    const std::streamsize size = file.tellg();
    // tellg returns -1 when the position cannot be read.
    if (size < 0)
        throw std::runtime_error("Failed to open file!");
    std::vector<char> bytes(static_cast<size_t>(size));
    file.seekg(0);
    file.read(bytes.data(), size);
    if (!file)
        throw std::runtime_error("Failed to open file!");
    return bytes;
}

gpu::ShaderModule VulkanEngine::createShaderModule(const std::string& path) {
    const std::vector<char> code = readFile(path);
    // SPIR-V is a stream of 32-bit words; anything else is not a shader.
    if (code.empty() || code.size() % 4 != 0)
        throw std::runtime_error("Failed to create shader module!");
    // Copying into uint32_t storage gives pCode words of the right type and alignment. codeSize
    // stays in bytes: 1024 bytes become 256 words with a codeSize of 1024.
    std::vector<uint32_t> words(code.size() / 4);
    std::memcpy(words.data(), code.data(), code.size());
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = code.size();
    info.pCode = words.data();
    return gpu::create<gpu::ShaderModule>(vkDevice(), vkCreateShaderModule, info,
                                          "Failed to create shader module!");
}
