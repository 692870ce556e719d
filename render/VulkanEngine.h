// The molecule renderer: Vulkan on an XCB window, driven by a render thread of its own.
//
// Usage (all public calls from one thread, the owner's main thread, unless noted):
//
//   auto engine = std::make_unique<VulkanEngine>(connection, windowId, model, options);
//   engine->resize(w, h);  // on every size change; ignores a zero side
//   engine->draw();        // on every paint; requests made during a frame give one more frame
//   engine->rotate(delta); engine->zoom(power); ...           // camera, then draw()
//   int i = engine->getSphereFromWindowPoint(point);           // picking
//   VulkanEngine::Screenshot shot = engine->screenshot();      // pixels of a fresh frame
//   engine.reset();        // stops the render thread, which destroys every Vulkan object
//
// The constructor returns at once; the render thread creates the Vulkan objects and then serves
// requests. Requests made meanwhile wait for it. The X connection and the window id are obtained
// by the caller (on its own thread) and must outlive the engine.
//
// Every Vulkan object is held by an owner from render/VulkanObjects.h, in one of two groups
// declared in the order of making: DeviceObjects (instance to fences) and SwapchainObjects
// (made again on every resize). Tearing a group down is destroying it, in reverse order.
//
// Errors on the render thread (every Vulkan failure, missing shader or texture files) end the
// render loop; the message is handed to Options::onError, called on the render thread. The owner
// forwards it to its main thread. After an error the engine draws nothing more, screenshot()
// returns an empty picture and the destructor still returns promptly.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vulkan/vulkan.h>

#include "model/Geometry.h"
#include "render/Camera.h"
#include "render/FrameData.h"
#include "render/Surfaces.h"
#include "render/VulkanObjects.h"

struct xcb_connection_t;

struct EngineOptions {
    // Called on the render thread with the message of the error that ended the render loop.
    std::function<void(const std::string&)> onError;
    // Enables the Khronos validation layer with a debug messenger; every warning or error
    // message it reports is handed to onValidationMessage (on whichever thread raised it).
    bool validation = false;
    std::function<void(const std::string&)> onValidationMessage;
    // Called on the render thread at the start of every frame (diagnostics and tests).
    std::function<void()> beforeFrame;
    // Use these device abilities when the device has them; switching one off takes the path
    // a device without it takes, which must give the same picture.
    bool useMultiDrawIndirect = true;
    bool useScreenshotBlit = true;
    // Indirect draws that start at a record other than 0 of the instance buffer; without it
    // each kind's records get a region of their own, bound at its start.
    bool useDrawIndirectFirstInstance = true;
};

class VulkanEngine {
  public:
    using Vertex = ::Vertex;
    using InstanceData = ::InstanceData;

    using Options = EngineOptions;

    // Pixels of a drawn frame: width * height * 3 bytes, rows top first, R, G, B, no padding.
    struct Screenshot {
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<uint8_t> pixels;
    };

    static const std::vector<const char*> requiredExtensions;

    VulkanEngine(xcb_connection_t* connection, uint32_t window,
                 std::shared_ptr<KV::Geometry> geometry, Options options = {});
    ~VulkanEngine();
    VulkanEngine(const VulkanEngine&) = delete;
    VulkanEngine& operator=(const VulkanEngine&) = delete;

    // ---- render thread control ----
    void start();
    void stop();
    bool isRunning();
    // Asks for a frame.
    void draw();
    // Asks for a new drawing size and a frame at it; blocks while an earlier resize is pending.
    void resize(uint32_t width, uint32_t height);
    // Frames drawn (submitted) so far.
    uint64_t frameCount() const { return framesDrawn.load(); }
    // How often the records of the molecule, the selection and the outline were written into a
    // frame slot's buffers: once per slot after each change, never for a camera move alone.
    uint64_t uploadCount() const { return uploads.load(); }
    // How many records the buffers hold now: as many as the molecule needs, at most the limits.
    Capacities bufferCapacity();
    // Waits until the render thread has no pending request and sleeps; false on time-out or when
    // the thread has ended.
    bool waitUntilIdle(int timeoutMs);

    // Name of the chosen device; empty until the render thread has chosen one.
    std::string deviceName();

    // ---- surfaces (surfaces.cpp) ----
    // Replaces the translucent surfaces drawn with the molecule (null or empty: none). The render
    // thread uploads them once, before its next frame; camera moves never upload them again.
    // Requests no frame: call draw() afterwards.
    void setSurfaces(std::shared_ptr<const SurfaceMesh> mesh);
    // How often surfaces were uploaded (or taken away) so far.
    uint64_t surfaceUploadCount() const { return surfaceUploads.load(); }

    // ---- camera and picking (pixels, origin top-left; selection points in unit coordinates) ----
    // The camera operations request no frame; call draw() afterwards. Picking reads the
    // geometry's spheres on the calling thread.
    void rotate(glm::vec2 delta);
    void zoom(float power);
    void resetView();
    void moveEverything(glm::vec2 delta);
    // Zooms and pans, without turning, so that the whole molecule fills the drawing; false when
    // there is nothing to show.
    bool fitView();
    // The same within a part of the drawing (device pixels), the rest being covered.
    bool fitView(const ViewArea& area);
    // Whether the whole molecule lies inside the current view, or inside the start view.
    bool isInView(bool startView);
    glm::vec3 getDisplacement(glm::vec2 delta);
    glm::vec3 getPositionFromPoint(glm::vec2 point);
    glm::vec2 getPosInCameraPlane(glm::vec2 point);
    glm::vec2 getDisplacementInCameraPlane(glm::vec2 delta);
    glm::vec3 getPositionInCameraSpace(glm::vec3 position);
    int getSphereFromWindowPoint(glm::vec2 point);
    std::vector<int> getSpheresInsideRect(const std::vector<glm::vec2>& points);
    std::vector<int> getSpheresInsidePoly(const std::vector<glm::vec2>& points);
    // A copy of the camera as the next frame will use it.
    Camera camera();

    // Draws a fresh frame and returns its pixels, with the size they have (which differs from
    // the panel's while a resize is pending). Blocks until the render thread has served the
    // request, waiting for start-up if need be; empty after a failure of the render thread or
    // when the window offers nothing to read (no area, no transfer usage).
    Screenshot screenshot();

  private:
    // ---- thread (engine_thread.cpp) ----
    void run();
    // One frame; with capture, also the pixels of the frame before it is presented.
    // False when the swapchain was out of date and nothing was drawn.
    bool drawFrame(bool capture);
    void serveScreenshot(Screenshot shot);
    void fail(const std::string& message);

    // ---- device, swapchain, pipelines (device.cpp, swapchain.cpp) ----
    void initVulkan();
    void createInstance();
    void createSurface();
    void pickPhysicalDevice();
    void createLogicalDevice();
    void createDescriptorSetLayout();
    void createSyncObjects();
    void createSwapchainAndDependents();
    void recreateSwapchainAndDependents();
    void createRenderPass();
    void createPipelines();
    void createFramebuffers();
    void createUniformBuffers();
    void createDescriptorSets();
    void recordCommandBuffers();
    void cleanup();
    VkDevice vkDevice() const { return dev.device.get(); }
    gpu::Context context() const { return {physicalDevice, dev.device.get()}; }
    VkSampleCountFlagBits getMaxUsableSampleCount();
    // Records commands with `record` into a fresh command buffer, runs them and waits for them.
    void runOneTime(const std::function<void(VkCommandBuffer)>& record);
    static std::vector<char> readFile(const std::string& path);
    gpu::ShaderModule createShaderModule(const std::string& path);
    void drawIndirect(VkCommandBuffer commandBuffer, VkBuffer buffer, uint32_t first,
                      uint32_t count);

    // ---- meshes, buffers, texture (meshes.cpp, texture.cpp) ----
    void createMeshes();
    template <typename T>
    gpu::Buffer createDataBuffer(const std::vector<T>& data, VkBufferUsageFlags usage);
    void createSlotBuffers();
    // Takes the frame's records from the geometry and grows the buffers when they do not fit.
    void prepareFrameData();
    void updateModelBuffers();
    void updateUniformBuffer(uint32_t image);
    void loadTexture();
    void createGlyphAtlas();
    // A sampled image holding `texels` as level 0 and, when `levels` > 1, mipmaps made from it.
    gpu::Image uploadImage(const void* texels, uint32_t width, uint32_t height, VkFormat format,
                           uint32_t texelSize, uint32_t levels);
    gpu::Sampler createSampler(VkFilter filter, VkSamplerAddressMode address, uint32_t levels);
    void generateMipmaps(VkCommandBuffer commandBuffer, VkImage image, int32_t width,
                         int32_t height, uint32_t levels);

    // ---- screenshot (screenshot.cpp) ----
    Screenshot captureImage(uint32_t image);

    // ---- surfaces (surfaces.cpp) ----
    void createSurfacePipelines();
    // Uploads surfaces set since the last frame and records the commands that draw them.
    void updateSurfaces();
    // Draws the surfaces, when there are any, into a command buffer being recorded; leaves the
    // mesh vertex and index buffers bound again as `meshBuffers` and `meshOffsets` give them.
    void recordSurfaces(VkCommandBuffer commandBuffer, const VkBuffer* meshBuffers,
                        const VkDeviceSize* meshOffsets);

    static constexpr int FRAME_SLOTS = 2;

    // Given by the owner.
    xcb_connection_t* connection;
    uint32_t window;
    std::shared_ptr<KV::Geometry> geometry;
    Options options;

    // Thread state; mutex guards the flags, the pending size and the screenshot hand-over.
    std::thread renderThread;
    std::mutex mutex;
    std::condition_variable condition;
    std::condition_variable screenshotCondition;
    std::condition_variable idleCondition;
    bool running = false;
    bool threadEnded = false;
    bool idle = false;
    bool drawRequested = false;
    bool resizeRequested = false;
    uint32_t requestedWidth = 0;
    uint32_t requestedHeight = 0;
    bool screenshotRequested = false;
    bool screenshotServed = false;
    int screenshotAttempts = 0;
    Screenshot screenshotResult;
    uint32_t imageIndex = 0;
    unsigned currentFrame = 0;
    std::atomic<uint64_t> framesDrawn{0};
    std::atomic<uint64_t> uploads{0};
    std::atomic<uint64_t> surfaceUploads{0};

    // Surfaces handed over by setSurfaces and not yet uploaded; surfaceMutex guards them.
    std::mutex surfaceMutex;
    std::shared_ptr<const SurfaceMesh> pendingSurfaces;
    bool surfacesChanged = false;

    // Camera, written by the owner's thread and copied by each frame; cameraMutex guards it.
    std::mutex cameraMutex;
    Camera cam;

    // Device name, written by the render thread once a device is chosen.
    std::mutex nameMutex;
    std::string chosenDeviceName;

    // The chosen device and what it offers.
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    uint32_t graphicsFamily = 0;
    uint32_t presentFamily = 0;
    bool portabilitySubset = false;
    VkQueue graphicsQueue = VK_NULL_HANDLE;
    VkQueue presentQueue = VK_NULL_HANDLE;
    VkSampleCountFlagBits msaaSamples = VK_SAMPLE_COUNT_1_BIT;
    // The optional device features switched on.
    struct Enabled {
        bool samplerAnisotropy = false;
        bool multiDrawIndirect = false;
        bool sampleRateShading = false;
        bool drawIndirectFirstInstance = false;
    } enabled;

    // Meshes and per-frame data on the CPU side.
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    MeshCounts meshCounts;
    // What may be drawn (the geometry's maxima, read every frame) and what the buffers hold.
    Capacities limits;
    Capacities capacities;
    FrameData frameData;
    // A copy of the buffers' capacities for other threads.
    std::mutex capacityMutex;
    Capacities bufferCapacities;

    // One instance, indirect and outline buffer per frame slot, mapped for the engine's life, so
    // a frame never rewrites what the GPU may still read for the other slot.
    struct SlotBuffers {
        gpu::Buffer instances;
        gpu::Buffer indirect;
        gpu::Buffer poly;
        gpu::Buffer labels;
        gpu::Buffer labelIndirect;
        // The FrameData revision the buffers hold; 0: none.
        uint64_t revision = 0;
    };

    // Objects that live as long as the device, in the order they are made; cleanup destroys
    // them in reverse.
    struct DeviceObjects {
        gpu::Instance instance;
        gpu::DebugMessenger debugMessenger;
        gpu::Surface surface;
        gpu::Device device;
        gpu::DescriptorSetLayout descriptorSetLayout;
        gpu::CommandPool commandPool;
        gpu::Buffer vertexBuffer;
        gpu::Buffer indexBuffer;
        std::array<SlotBuffers, FRAME_SLOTS> slots;
        // The surfaces' triangles; empty buffers when there are none.
        gpu::Buffer surfaceVertices;
        gpu::Buffer surfaceIndices;
        uint32_t surfaceIndexCount = 0;
        gpu::Image texture;
        gpu::Sampler textureSampler;
        gpu::Image glyphs;
        gpu::Sampler glyphSampler;
        // Per frame slot: the slot's fence tells when its acquire semaphore is free again.
        std::array<gpu::Semaphore, FRAME_SLOTS> imageAvailable;
        std::array<gpu::Fence, FRAME_SLOTS> inFlightFences;
    };

    // Objects made again with every swapchain, in the order they are made.
    struct SwapchainObjects {
        gpu::Swapchain swapchain;
        // Owned by the swapchain.
        std::vector<VkImage> images;
        VkFormat format = VK_FORMAT_UNDEFINED;
        VkExtent2D extent{0, 0};
        bool transferSrc = false;
        // What presenting an image waits for, one per swapchain image: only a later acquire of
        // the same image tells that the presentation engine is done with it.
        std::vector<gpu::Semaphore> renderFinished;
        std::vector<gpu::ImageView> imageViews;
        gpu::Image color;
        VkFormat depthFormat = VK_FORMAT_UNDEFINED;
        gpu::Image depth;
        gpu::RenderPass renderPass;
        gpu::PipelineLayout pipelineLayout;
        gpu::Pipeline spherePipeline;
        gpu::Pipeline cylinderPipeline;
        gpu::Pipeline polyPipeline;
        gpu::Pipeline labelPipeline;
        // Translucent surfaces: their far sides first, then their near sides over them.
        gpu::Pipeline surfaceBackPipeline;
        gpu::Pipeline surfaceFrontPipeline;
        std::vector<gpu::Framebuffer> framebuffers;
        std::vector<gpu::Buffer> uniformBuffers;
        gpu::DescriptorPool descriptorPool;
        // Owned by the pool.
        std::vector<VkDescriptorSet> descriptorSets;
        // Recorded once per swapchain: one per (frame slot, image), as slot * images + image.
        gpu::CommandBuffers commandBuffers;
        // The fence of the frame that last drew each image, one of dev.inFlightFences.
        std::vector<VkFence> imagesInFlight;
    };

    VkExtent2D windowExtent{0, 0};
    DeviceObjects dev;
    SwapchainObjects sc;
};
