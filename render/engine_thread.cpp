// Engine lifecycle, the render thread and its frame loop.
#include "render/VulkanCheck.h"
#include "render/VulkanEngine.h"

#include <chrono>
#include <exception>
#include <stdexcept>

namespace {

// A capture that keeps meeting an out-of-date swapchain gives up after this many tries.
constexpr int MAX_SCREENSHOT_ATTEMPTS = 5;

} // namespace

VulkanEngine::VulkanEngine(xcb_connection_t* connection, uint32_t window,
                           std::shared_ptr<KV::Geometry> geometry, Options options)
    : connection(connection), window(window), geometry(std::move(geometry)),
      options(std::move(options)) {
    start();
}

VulkanEngine::~VulkanEngine() {
    stop();
    // A thread that ended on an error has still to be joined.
    if (renderThread.joinable())
        renderThread.join();
}

void VulkanEngine::start() {
    std::lock_guard lock(mutex);
    if (running)
        return;
    running = true;
    threadEnded = false;
    renderThread = std::thread(&VulkanEngine::run, this);
}

void VulkanEngine::stop() {
    {
        std::lock_guard lock(mutex);
        if (!running)
            return;
        running = false;
    }
    condition.notify_all();
    if (renderThread.joinable())
        renderThread.join();
}

bool VulkanEngine::isRunning() {
    std::lock_guard lock(mutex);
    return running;
}

void VulkanEngine::draw() {
    {
        std::lock_guard lock(mutex);
        drawRequested = true;
    }
    condition.notify_all();
}

void VulkanEngine::resize(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0)
        return;
    {
        std::unique_lock lock(mutex);
        // Wait for the render thread to take up the previous size (it never will once ended).
        condition.wait(lock, [this] { return !resizeRequested || !running || threadEnded; });
        requestedWidth = width;
        requestedHeight = height;
        resizeRequested = true;
    }
    condition.notify_all();
}

bool VulkanEngine::waitUntilIdle(int timeoutMs) {
    std::unique_lock lock(mutex);
    const bool ok = idleCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        return threadEnded || (idle && !drawRequested && !resizeRequested && !screenshotRequested);
    });
    return ok && !threadEnded;
}

std::string VulkanEngine::deviceName() {
    std::lock_guard lock(nameMutex);
    return chosenDeviceName;
}

void VulkanEngine::fail(const std::string& message) {
    if (options.onError)
        options.onError(message);
}

void VulkanEngine::run() {
    try {
        initVulkan();
        for (;;) {
            bool capture = false;
            {
                std::unique_lock lock(mutex);
                idle = true;
                idleCondition.notify_all();
                condition.wait(lock, [this] {
                    return drawRequested || resizeRequested || screenshotRequested || !running;
                });
                idle = false;
                if (!running)
                    break; // pending requests are dropped
                drawRequested = false;
                if (resizeRequested) {
                    windowExtent = {requestedWidth, requestedHeight};
                    recreateSwapchainAndDependents();
                    resizeRequested = false;
                }
                capture = screenshotRequested;
            }
            condition.notify_all(); // a resize caller may wait for the size to be taken up
            const bool drawn = drawFrame(capture);
            if (capture && !drawn && ++screenshotAttempts >= MAX_SCREENSHOT_ATTEMPTS)
                serveScreenshot({});
        }
    } catch (const std::exception& e) {
        fail(e.what());
    } catch (...) {
        fail("Unknown error in the render thread");
    }
    try {
        cleanup();
    } catch (const std::exception& e) {
        fail(e.what());
    }
    {
        std::lock_guard lock(mutex);
        threadEnded = true;
        idle = false;
    }
    condition.notify_all();
    idleCondition.notify_all();
    screenshotCondition.notify_all();
}

bool VulkanEngine::drawFrame(bool capture) {
    if (options.beforeFrame)
        options.beforeFrame();
    // The window may have changed size after the swapchain was made (the toolkit resizes it on
    // its own connection, so a resize request can arrive before the X server has applied it),
    // and not every driver reports that as out of date: compare and rebuild here.
    const VkDevice device = vkDevice();
    VkSurfaceCapabilitiesKHR caps;
    check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, dev.surface.get(), &caps),
          "Failed to get surface capabilities!");
    if (caps.currentExtent.width != 0xFFFFFFFFu) {
        if (caps.currentExtent.width == 0 || caps.currentExtent.height == 0)
            return false; // nothing to draw on while the window has no area
        if (caps.currentExtent.width != sc.extent.width ||
            caps.currentExtent.height != sc.extent.height) {
            windowExtent = caps.currentExtent;
            recreateSwapchainAndDependents();
        }
    }
    prepareFrameData();
    updateSurfaces();
    const char* waitMessage = "Failed to wait for a frame to finish!";
    const VkFence frameFence = dev.inFlightFences[currentFrame].get();
    check(vkWaitForFences(device, 1, &frameFence, VK_TRUE, UINT64_MAX), waitMessage);

    VkResult result =
        vkAcquireNextImageKHR(device, sc.swapchain.get(), UINT64_MAX,
                              dev.imageAvailable[currentFrame].get(), VK_NULL_HANDLE, &imageIndex);
    if (result == VK_ERROR_OUT_OF_DATE_KHR) {
        // The same slot is used for the next attempt; its fence is still signalled.
        recreateSwapchainAndDependents();
        return false;
    }
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR)
        throw std::runtime_error("Failed to acquire swapchain image!");

    if (sc.imagesInFlight[imageIndex] != VK_NULL_HANDLE)
        check(vkWaitForFences(device, 1, &sc.imagesInFlight[imageIndex], VK_TRUE, UINT64_MAX),
              waitMessage);
    sc.imagesInFlight[imageIndex] = frameFence;

    updateUniformBuffer(imageIndex);
    updateModelBuffers();

    check(vkResetFences(device, 1, &frameFence), "Failed to reset a frame fence!");
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkCommandBuffer commandBuffer =
        sc.commandBuffers[size_t(currentFrame) * sc.images.size() + imageIndex];
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = dev.imageAvailable[currentFrame].ptr();
    submit.pWaitDstStageMask = &waitStage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = sc.renderFinished[imageIndex].ptr();
    if (vkQueueSubmit(graphicsQueue, 1, &submit, frameFence) != VK_SUCCESS)
        throw std::runtime_error("Failed to submit draw command buffer!");
    ++framesDrawn;

    // The image is still ours until it is presented: capture it now, once it is drawn.
    if (capture)
        serveScreenshot(captureImage(imageIndex));

    VkPresentInfoKHR present{};
    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = sc.renderFinished[imageIndex].ptr();
    present.swapchainCount = 1;
    present.pSwapchains = sc.swapchain.ptr();
    present.pImageIndices = &imageIndex;
    result = vkQueuePresentKHR(presentQueue, &present);
    if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_SUBOPTIMAL_KHR)
        recreateSwapchainAndDependents();
    else if (result != VK_SUCCESS)
        throw std::runtime_error("Failed to present swap chain image!");

    currentFrame = 1 - currentFrame;
    return true;
}

void VulkanEngine::serveScreenshot(Screenshot shot) {
    {
        std::lock_guard lock(mutex);
        screenshotResult = std::move(shot);
        screenshotServed = true;
        screenshotRequested = false;
        screenshotAttempts = 0;
    }
    screenshotCondition.notify_all();
}
