// The sampled images: the selection texture (decoded, with mipmaps) and the label glyphs, their
// upload and their samplers.
#include "render/Glyphs.h"
#include "render/VulkanEngine.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_PNG
#define STBI_FAILURE_USERMSG
#include <stb_image.h>

uint32_t mipLevelsFor(uint32_t width, uint32_t height) {
    return uint32_t(std::floor(std::log2(double(std::max(width, height))))) + 1;
}

// Decodes selected.bmp from the resource directory, always asking stb_image for four channels, so
// `channels` only reports the file's own count. The unique_ptr frees the decoded pixels with
// stbi_image_free on every exit, including a throw from uploadImage.
void VulkanEngine::loadTexture() {
    const std::string path = geometry->getResDir() + "/selected.bmp";
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load(path.c_str(), &width, &height, &channels, STBI_rgb_alpha), stbi_image_free);
    // A null result means decoding failed; the size check keeps the unsigned casts below from
    // turning a bad size into a huge one.
    if (!pixels || width <= 0 || height <= 0)
        throw std::runtime_error("Failed to load texture file!");
    // Example: 640x480 gives floor(log2(640)) + 1 = 9 + 1 = 10 levels; the same count goes to the
    // sampler so its maxLod reaches every level.
    const uint32_t levels = mipLevelsFor(uint32_t(width), uint32_t(height));
    // The four bytes per texel match the RGBA layout forced by STBI_rgb_alpha.
    dev.texture = uploadImage(pixels.get(), uint32_t(width), uint32_t(height),
                              VK_FORMAT_R8G8B8A8_SRGB, 4, levels);
    dev.textureSampler = createSampler(VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_REPEAT, levels);
}

// Builds the glyph atlas and uploads it as a single-level image with two bytes per texel. Because
// there is one level, uploadImage skips the filter check and the TRANSFER_SRC usage. Clamping
// keeps samples near an edge from wrapping to the opposite side of the atlas.
void VulkanEngine::createGlyphAtlas() {
    const GlyphAtlas atlas = GlyphAtlas::build();
    dev.glyphs =
        uploadImage(atlas.texels.data(), atlas.width, atlas.height, VK_FORMAT_R8G8_UNORM, 2, 1);
    dev.glyphSampler = createSampler(VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, 1);
}

// Stages `texels` in a host-visible buffer, copies them into level 0 of a device-local, optimally
// tiled image and fills the other levels, all in one runOneTime recording. It then adds a view
// over every level. `texels` must hold width * height * texelSize bytes.
gpu::Image VulkanEngine::uploadImage(const void* texels, uint32_t width, uint32_t height,
                                     VkFormat format, uint32_t texelSize, uint32_t levels) {
    // Mip levels are made with linear-filtered blits, which need this format feature on optimally
    // tiled images.
    if (levels > 1) {
        VkFormatProperties props;
        vkGetPhysicalDeviceFormatProperties(physicalDevice, format, &props);
        if (!(props.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT))
            throw std::runtime_error("Texture image format does not support linear blitting!");
    }
    // Widened before multiplying, so e.g. 256x128 RGBA gives 256 * 128 * 4 = 131072 bytes without
    // 32-bit overflow.
    const VkDeviceSize size = VkDeviceSize(width) * height * texelSize;
    const gpu::Buffer staging = gpu::Buffer::staging(context(), texels, size);
    VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    // generateMipmaps blits from lower levels of this same image, so it must also be a transfer
    // source.
    if (levels > 1)
        usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    gpu::Image image(
        context(), {width, height, levels, VK_SAMPLE_COUNT_1_BIT, format, VK_IMAGE_TILING_OPTIMAL},
        usage, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    runOneTime([&](VkCommandBuffer cb) {
        // Every level leaves UNDEFINED (contents discarded) for TRANSFER_DST: level 0 receives the
        // copy and the rest are blit targets. Nothing earlier touches the image, hence no source
        // access and TOP_OF_PIPE.
        gpu::imageBarrier(cb, image.get(), {0, levels}, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                          VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                          VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        // Zeroed offset and row length mean the buffer is read as tightly packed texels from its
        // start, into level 0 only.
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {width, height, 1};
        vkCmdCopyBufferToImage(cb, staging.get(), image.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                               1, &region);
        // Also runs when levels is 1: the loop is skipped and its final barrier still moves level
        // 0 to shader-read layout.
        generateMipmaps(cb, image.get(), int32_t(width), int32_t(height), levels);
    });
    image.createView(VK_IMAGE_ASPECT_COLOR_BIT);
    return image;
}

gpu::Sampler VulkanEngine::createSampler(VkFilter filter, VkSamplerAddressMode address,
                                         uint32_t levels) {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = filter;
    info.minFilter = filter;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    info.addressModeU = address;
    info.addressModeV = address;
    info.addressModeW = address;
    info.mipLodBias = 0.0f;
    info.anisotropyEnable = enabled.samplerAnisotropy ? VK_TRUE : VK_FALSE;
    info.maxAnisotropy = enabled.samplerAnisotropy ? 16.0f : 1.0f;
    info.compareEnable = VK_FALSE;
    info.compareOp = VK_COMPARE_OP_ALWAYS;
    info.minLod = 0.0f;
    // Example: 10 levels give maxLod 10.0, so LOD clamping never cuts off the smallest level.
    info.maxLod = float(levels);
    info.borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK;
    info.unnormalizedCoordinates = VK_FALSE;
    return gpu::create<gpu::Sampler>(vkDevice(), vkCreateSampler, info,
                                     "Failed to create texture sampler!");
}

// Fills levels 1 .. levels - 1 from level 0, which is in TRANSFER_DST layout, and leaves every
// level ready for the fragment shader.
void VulkanEngine::generateMipmaps(VkCommandBuffer cb, VkImage image, int32_t width, int32_t height,
                                   uint32_t levels) {
    // w and h always hold the size of level i - 1, the blit source.
    int32_t w = width, h = height;
    for (uint32_t i = 1; i < levels; ++i) {
        // Level i - 1 was just written, by the copy or the previous blit; it must be readable
        // before it is blitted from.
        gpu::imageBarrier(cb, image, {i - 1, 1}, VK_ACCESS_TRANSFER_WRITE_BIT,
                          VK_ACCESS_TRANSFER_READ_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                          VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                          VK_PIPELINE_STAGE_TRANSFER_BIT);
        VkImageBlit blit{};
        blit.srcOffsets[1] = {w, h, 1};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, i - 1, 0, 1};
        // Halving never goes below 1: a 640x1 source gives 320x1, and an odd 5 gives 2.
        blit.dstOffsets[1] = {w > 1 ? w / 2 : 1, h > 1 ? h / 2 : 1, 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, i, 0, 1};
        vkCmdBlitImage(cb, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
        // Level i - 1 is now final, so the fragment shader stage waits on this read.
        gpu::imageBarrier(cb, image, {i - 1, 1}, VK_ACCESS_TRANSFER_READ_BIT,
                          VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                          VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        if (w > 1)
            w /= 2;
        if (h > 1)
            h /= 2;
    }
    // The last level is only ever a destination, so it is still in TRANSFER_DST and needs its own
    // transition.
    gpu::imageBarrier(cb, image, {levels - 1, 1}, VK_ACCESS_TRANSFER_WRITE_BIT,
                      VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                      VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
}
