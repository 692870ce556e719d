// Screenshots: requested by the owner, served by the render thread inside a frame.
#include "render/VulkanCheck.h"
#include "render/VulkanEngine.h"

#include <cstring>

VulkanEngine::Screenshot VulkanEngine::screenshot() {
    std::unique_lock lock(mutex);
    if (!running || threadEnded)
        return {};
    screenshotRequested = true;
    screenshotServed = false;
    condition.notify_all();
    screenshotCondition.wait(lock, [this] { return screenshotServed || threadEnded; });
    if (!screenshotServed)
        return {};
    screenshotServed = false;
    return std::move(screenshotResult);
}

// Copies swapchain image `image`, drawn by the frame just submitted, into host memory as RGB.
VulkanEngine::Screenshot VulkanEngine::captureImage(uint32_t image) {
    Screenshot shot;
    // Byte order of a swapchain pixel when it is copied rather than blitted.
    const VkFormat format = sc.format;
    const bool bgr = format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
    const bool plainCopyPossible =
        bgr || format == VK_FORMAT_R8G8B8A8_UNORM || format == VK_FORMAT_R8G8B8A8_SRGB;
    if (!sc.transferSrc)
        return shot; // the surface does not let us read its images

    VkFormatProperties srcProps, dstProps;
    vkGetPhysicalDeviceFormatProperties(physicalDevice, format, &srcProps);
    vkGetPhysicalDeviceFormatProperties(physicalDevice, VK_FORMAT_R8G8B8A8_UNORM, &dstProps);
    const bool blit = options.useScreenshotBlit &&
                      (srcProps.optimalTilingFeatures & VK_FORMAT_FEATURE_BLIT_SRC_BIT) &&
                      (dstProps.linearTilingFeatures & VK_FORMAT_FEATURE_BLIT_DST_BIT);
    if (!blit && !plainCopyPossible)
        return shot;

    // The frame must be finished before its pixels are read.
    const VkDevice device = vkDevice();
    check(vkWaitForFences(device, 1, dev.inFlightFences[currentFrame].ptr(), VK_TRUE, UINT64_MAX),
          "Failed to wait for a frame to finish!");

    const uint32_t width = sc.extent.width;
    const uint32_t height = sc.extent.height;
    const gpu::Image stagingImage(
        context(),
        {width, height, 1, VK_SAMPLE_COUNT_1_BIT, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TILING_LINEAR},
        VK_IMAGE_USAGE_TRANSFER_DST_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    const VkImage staging = stagingImage.get();

    const VkImage source = sc.images[image];
    runOneTime([&](VkCommandBuffer cb) {
        gpu::imageBarrier(cb, staging, {}, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                          VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                          VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        // The resolve wrote the image in the render pass; make those writes visible to the copy.
        gpu::imageBarrier(
            cb, source, {}, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
            VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        const VkImageSubresourceLayers layers{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        if (blit) {
            VkImageBlit region{};
            region.srcSubresource = layers;
            region.srcOffsets[1] = {int32_t(width), int32_t(height), 1};
            region.dstSubresource = layers;
            region.dstOffsets[1] = {int32_t(width), int32_t(height), 1};
            vkCmdBlitImage(cb, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, VK_FILTER_NEAREST);
        } else {
            VkImageCopy region{};
            region.srcSubresource = layers;
            region.dstSubresource = layers;
            region.extent = {width, height, 1};
            vkCmdCopyImage(cb, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        }
        gpu::imageBarrier(cb, staging, {}, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_MEMORY_READ_BIT,
                          VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL,
                          VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT);
        gpu::imageBarrier(cb, source, {}, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_MEMORY_READ_BIT,
                          VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                          VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    });

    VkImageSubresource subresource{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
    VkSubresourceLayout layout;
    vkGetImageSubresourceLayout(device, staging, &subresource, &layout);
    void* mapped = nullptr;
    // Freeing the memory with the image unmaps it.
    check(vkMapMemory(device, stagingImage.memory(), 0, VK_WHOLE_SIZE, 0, &mapped),
          "Failed to map memory!");
    const auto* row = static_cast<const uint8_t*>(mapped) + layout.offset;
    // A blit converts to R, G, B, A; a copy keeps the swapchain's byte order.
    const int r = (!blit && bgr) ? 2 : 0;
    const int b = 2 - r;
    shot.width = width;
    shot.height = height;
    shot.pixels.resize(size_t(width) * height * 3);
    uint8_t* out = shot.pixels.data();
    for (uint32_t y = 0; y < height; ++y, row += layout.rowPitch) {
        const uint8_t* px = row;
        for (uint32_t x = 0; x < width; ++x, px += 4) {
            *out++ = px[r];
            *out++ = px[1];
            *out++ = px[b];
        }
    }
    return shot;
}
