// Swapchain and everything that depends on it: targets, render pass, pipelines, framebuffers,
// uniform buffers, descriptor sets and the pre-recorded command buffers.
#include "render/VulkanCheck.h"
#include "render/VulkanEngine.h"

#include <algorithm>
#include <stdexcept>

namespace {

VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats) {
    for (const VkSurfaceFormatKHR& f : formats)
        if (f.format == VK_FORMAT_B8G8R8A8_UNORM &&
            f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
            return f;
    return formats.front();
}

VkPresentModeKHR choosePresentMode(const std::vector<VkPresentModeKHR>& modes) {
    for (VkPresentModeKHR m : modes)
        if (m == VK_PRESENT_MODE_MAILBOX_KHR)
            return m;
    return VK_PRESENT_MODE_FIFO_KHR;
}

} // namespace

void VulkanEngine::createSwapchainAndDependents() {
    VkSurfaceCapabilitiesKHR caps;
    check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &caps),
          "Failed to get surface capabilities!");
    const char* formatsMessage = "Failed to query surface formats!";
    uint32_t count = 0;
    check(vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &count, nullptr),
          formatsMessage);
    std::vector<VkSurfaceFormatKHR> formats(count);
    checkFilled(
        vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &count, formats.data()),
        formatsMessage);
    formats.resize(count);
    const char* modesMessage = "Failed to query present modes!";
    check(vkGetPhysicalDeviceSurfacePresentModesKHR(physicalDevice, surface, &count, nullptr),
          modesMessage);
    std::vector<VkPresentModeKHR> modes(count);
    checkFilled(
        vkGetPhysicalDeviceSurfacePresentModesKHR(physicalDevice, surface, &count, modes.data()),
        modesMessage);
    modes.resize(count);
    if (formats.empty())
        throw std::runtime_error("Failed to create swap chain!");

    const VkSurfaceFormatKHR format = chooseSurfaceFormat(formats);
    const VkPresentModeKHR mode = choosePresentMode(modes);
    VkExtent2D extent = caps.currentExtent;
    if (extent.width == 0xFFFFFFFFu) {
        extent.width =
            std::clamp(windowExtent.width, caps.minImageExtent.width, caps.maxImageExtent.width);
        extent.height =
            std::clamp(windowExtent.height, caps.minImageExtent.height, caps.maxImageExtent.height);
    }
    // A window of no size (unmapped, collapsed) cannot have a swapchain.
    if (extent.width == 0 || extent.height == 0)
        throw std::runtime_error("Failed to create swap chain!");
    swapchainExtent = extent;
    windowExtent = extent;

    uint32_t imageCount = caps.minImageCount + 1;
    if (caps.maxImageCount != 0)
        imageCount = std::min(imageCount, caps.maxImageCount);

    VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    usage |= caps.supportedUsageFlags &
             (VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    swapchainTransferSrc = (usage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;

    const uint32_t families[] = {graphicsFamily, presentFamily};
    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = surface;
    info.minImageCount = imageCount;
    info.imageFormat = format.format;
    info.imageColorSpace = format.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = usage;
    if (graphicsFamily != presentFamily) {
        info.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
        info.queueFamilyIndexCount = 2;
        info.pQueueFamilyIndices = families;
    } else {
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    }
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    info.presentMode = mode;
    info.clipped = VK_TRUE;
    info.oldSwapchain = VK_NULL_HANDLE;
    check(vkCreateSwapchainKHR(device, &info, nullptr, &swapchain), "Failed to create swap chain!");
    const char* imagesMessage = "Failed to get swap chain images!";
    check(vkGetSwapchainImagesKHR(device, swapchain, &imageCount, nullptr), imagesMessage);
    swapchainImages.resize(imageCount);
    check(vkGetSwapchainImagesKHR(device, swapchain, &imageCount, swapchainImages.data()),
          imagesMessage);
    swapchainFormat = format.format;

    renderFinished.assign(swapchainImages.size(), VK_NULL_HANDLE);
    VkSemaphoreCreateInfo semaphoreInfo{};
    semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    for (VkSemaphore& semaphore : renderFinished)
        check(vkCreateSemaphore(device, &semaphoreInfo, nullptr, &semaphore),
              "Failed to create synchronization objects for a frame!");

    swapchainImageViews.clear();
    for (VkImage image : swapchainImages)
        swapchainImageViews.push_back(
            createImageView(image, swapchainFormat, VK_IMAGE_ASPECT_COLOR_BIT, 1));

    createImage(swapchainExtent.width, swapchainExtent.height, 1, msaaSamples, swapchainFormat,
                VK_IMAGE_TILING_OPTIMAL,
                VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, colorImage, colorImageMemory);
    colorView = createImageView(colorImage, swapchainFormat, VK_IMAGE_ASPECT_COLOR_BIT, 1);

    depthFormat = VK_FORMAT_UNDEFINED;
    for (VkFormat candidate :
         {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT}) {
        VkFormatProperties props;
        vkGetPhysicalDeviceFormatProperties(physicalDevice, candidate, &props);
        if (props.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) {
            depthFormat = candidate;
            break;
        }
    }
    if (depthFormat == VK_FORMAT_UNDEFINED)
        throw std::runtime_error("Failed to find depth format!");
    createImage(windowExtent.width, windowExtent.height, 1, msaaSamples, depthFormat,
                VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, depthImage, depthImageMemory);
    depthView = createImageView(depthImage, depthFormat, VK_IMAGE_ASPECT_DEPTH_BIT, 1);

    createRenderPass();
    createPipelines();
    createFramebuffers();
    createUniformBuffers();
    createDescriptorSets();
    recordCommandBuffers();
    imagesInFlight.resize(swapchainImages.size(), VK_NULL_HANDLE);

    std::lock_guard lock(cameraMutex);
    cam.setExtent(windowExtent.width, windowExtent.height);
}

void VulkanEngine::createRenderPass() {
    VkAttachmentDescription attachments[3]{};
    attachments[0].format = swapchainFormat;
    attachments[0].samples = msaaSamples;
    attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[0].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachments[0].finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachments[1].format = depthFormat;
    attachments[1].samples = msaaSamples;
    attachments[1].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachments[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[1].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[1].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[1].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    attachments[2].format = swapchainFormat;
    attachments[2].samples = VK_SAMPLE_COUNT_1_BIT;
    attachments[2].loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[2].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachments[2].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[2].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[2].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachments[2].finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;

    VkAttachmentReference colorRef{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkAttachmentReference depthRef{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkAttachmentReference resolveRef{2, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colorRef;
    subpass.pResolveAttachments = &resolveRef;
    subpass.pDepthStencilAttachment = &depthRef;

    // The multisampled colour and depth targets are shared by the frames in flight, so this
    // frame's clears wait for the previous frame's writes, and the colour writes for the image.
    VkSubpassDependency dependency{};
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.dstSubpass = 0;
    dependency.srcStageMask =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    dependency.srcAccessMask =
        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dependency.dstStageMask =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    dependency.dstAccessMask =
        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;

    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 3;
    info.pAttachments = attachments;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 1;
    info.pDependencies = &dependency;
    check(vkCreateRenderPass(device, &info, nullptr, &renderPass), "Failed to create render pass!");
}

void VulkanEngine::createPipelines() {
    const std::string dir = geometry->getResDir() + "/shaders/";
    VkShaderModule mainVert = VK_NULL_HANDLE, mainFrag = VK_NULL_HANDLE, polyVert = VK_NULL_HANDLE;
    const auto destroyModules = [&] {
        vkDestroyShaderModule(device, mainVert, nullptr);
        vkDestroyShaderModule(device, mainFrag, nullptr);
        vkDestroyShaderModule(device, polyVert, nullptr);
    };
    try {
        mainVert = createShaderModule(dir + "main.vert.spv");
        mainFrag = createShaderModule(dir + "main.frag.spv");
        polyVert = createShaderModule(dir + "poly.vert.spv");

        VkPipelineLayoutCreateInfo layoutInfo{};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layoutInfo.setLayoutCount = 1;
        layoutInfo.pSetLayouts = &descriptorSetLayout;
        check(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipelineLayout),
              "Failed to create pipeline layout!");

        VkPipelineShaderStageCreateInfo stages[2]{};
        stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = mainVert;
        stages[0].pName = "main";
        stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = mainFrag;
        stages[1].pName = "main";

        const VkVertexInputBindingDescription bindings[2] = {
            {0, sizeof(Vertex), VK_VERTEX_INPUT_RATE_VERTEX},
            {1, sizeof(InstanceData), VK_VERTEX_INPUT_RATE_INSTANCE}};
        const VkVertexInputAttributeDescription attributes[9] = {
            {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(Vertex, pos)},
            {1, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(Vertex, normal)},
            {2, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(Vertex, texCoord)},
            {3, 1, VK_FORMAT_R32G32B32_SFLOAT, offsetof(InstanceData, position)},
            {4, 1, VK_FORMAT_R32G32B32_SFLOAT, offsetof(InstanceData, color)},
            {5, 1, VK_FORMAT_R32G32B32_SFLOAT, offsetof(InstanceData, scale)},
            {6, 1, VK_FORMAT_R32G32B32_SFLOAT, offsetof(InstanceData, axis)},
            {7, 1, VK_FORMAT_R32_SFLOAT, offsetof(InstanceData, angle)},
            {8, 1, VK_FORMAT_R32_UINT, offsetof(InstanceData, selected)}};
        VkPipelineVertexInputStateCreateInfo vertexInput{};
        vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        vertexInput.vertexBindingDescriptionCount = 2;
        vertexInput.pVertexBindingDescriptions = bindings;
        vertexInput.vertexAttributeDescriptionCount = 9;
        vertexInput.pVertexAttributeDescriptions = attributes;

        VkPipelineInputAssemblyStateCreateInfo assembly{};
        assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;

        VkViewport viewport{0.0f, 0.0f, float(windowExtent.width), float(windowExtent.height),
                            0.0f, 1.0f};
        VkRect2D scissor{{0, 0}, swapchainExtent};
        VkPipelineViewportStateCreateInfo viewportState{};
        viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        viewportState.viewportCount = 1;
        viewportState.pViewports = &viewport;
        viewportState.scissorCount = 1;
        viewportState.pScissors = &scissor;

        VkPipelineRasterizationStateCreateInfo raster{};
        raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.cullMode = VK_CULL_MODE_BACK_BIT;
        raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
        raster.lineWidth = 1.0f;

        VkPipelineMultisampleStateCreateInfo multisample{};
        multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        multisample.rasterizationSamples = msaaSamples;
        multisample.sampleShadingEnable = sampleRateShadingEnabled ? VK_TRUE : VK_FALSE;
        multisample.minSampleShading = 0.25f;

        VkPipelineDepthStencilStateCreateInfo depth{};
        depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
        depth.depthTestEnable = VK_TRUE;
        depth.depthWriteEnable = VK_TRUE;
        depth.depthCompareOp = VK_COMPARE_OP_LESS;

        VkPipelineColorBlendAttachmentState blendAttachment{};
        blendAttachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                         VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
        VkPipelineColorBlendStateCreateInfo blend{};
        blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        blend.logicOp = VK_LOGIC_OP_COPY;
        blend.attachmentCount = 1;
        blend.pAttachments = &blendAttachment;

        VkGraphicsPipelineCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        info.stageCount = 2;
        info.pStages = stages;
        info.pVertexInputState = &vertexInput;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewportState;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depth;
        info.pColorBlendState = &blend;
        info.layout = pipelineLayout;
        info.renderPass = renderPass;
        info.subpass = 0;
        check(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline),
              "Failed to create graphics pipeline!");

        stages[0].module = polyVert;
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
        check(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &polyPipeline),
              "Failed to create graphics pipeline for poly!");
    } catch (...) {
        destroyModules();
        throw;
    }
    destroyModules();
}

void VulkanEngine::createFramebuffers() {
    framebuffers.assign(swapchainImageViews.size(), VK_NULL_HANDLE);
    for (size_t i = 0; i < swapchainImageViews.size(); ++i) {
        const VkImageView attachments[3] = {colorView, depthView, swapchainImageViews[i]};
        VkFramebufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = renderPass;
        info.attachmentCount = 3;
        info.pAttachments = attachments;
        info.width = windowExtent.width;
        info.height = windowExtent.height;
        info.layers = 1;
        check(vkCreateFramebuffer(device, &info, nullptr, &framebuffers[i]),
              "Failed to create framebuffer!");
    }
}

void VulkanEngine::createUniformBuffers() {
    const size_t n = swapchainImages.size();
    uniformBuffers.assign(n, VK_NULL_HANDLE);
    uniformBuffersMemory.assign(n, VK_NULL_HANDLE);
    for (size_t i = 0; i < n; ++i)
        createBuffer(sizeof(UniformBlock), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                     VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                     uniformBuffers[i], uniformBuffersMemory[i]);
}

void VulkanEngine::createDescriptorSets() {
    const uint32_t n = uint32_t(swapchainImages.size());
    VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, n},
                                     {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, n}};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.poolSizeCount = 2;
    poolInfo.pPoolSizes = sizes;
    poolInfo.maxSets = n;
    check(vkCreateDescriptorPool(device, &poolInfo, nullptr, &descriptorPool),
          "Failed to create descriptor pool!");

    std::vector<VkDescriptorSetLayout> layouts(n, descriptorSetLayout);
    VkDescriptorSetAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    alloc.descriptorPool = descriptorPool;
    alloc.descriptorSetCount = n;
    alloc.pSetLayouts = layouts.data();
    descriptorSets.resize(n);
    check(vkAllocateDescriptorSets(device, &alloc, descriptorSets.data()),
          "Failed to allocate descriptor sets!");

    for (uint32_t i = 0; i < n; ++i) {
        VkDescriptorBufferInfo bufferInfo{uniformBuffers[i], 0, sizeof(UniformBlock)};
        VkDescriptorImageInfo imageInfo{textureSampler, textureView,
                                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        VkWriteDescriptorSet writes[2]{};
        writes[0].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[0].dstSet = descriptorSets[i];
        writes[0].dstBinding = 0;
        writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        writes[0].descriptorCount = 1;
        writes[0].pBufferInfo = &bufferInfo;
        writes[1].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[1].dstSet = descriptorSets[i];
        writes[1].dstBinding = 1;
        writes[1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[1].descriptorCount = 1;
        writes[1].pImageInfo = &imageInfo;
        vkUpdateDescriptorSets(device, 2, writes, 0, nullptr);
    }
}

void VulkanEngine::recordCommandBuffers() {
    const uint32_t images = uint32_t(framebuffers.size());
    commandBuffers.assign(size_t(images) * FRAME_SLOTS, VK_NULL_HANDLE);
    VkCommandBufferAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    alloc.commandPool = commandPool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = uint32_t(commandBuffers.size());
    check(vkAllocateCommandBuffers(device, &alloc, commandBuffers.data()),
          "Failed to allocate command buffers!");

    const glm::vec3 bg = geometry->getBGColor();
    VkClearValue clear[2]{};
    clear[0].color = {{bg.r, bg.g, bg.b, 1.0f}};
    clear[1].depthStencil = {1.0f, 0};
    const VkDeviceSize offsets[2] = {0, 0};
    // Byte offset of each kind's region of the instance buffer, for the layout without
    // firstInstance; with it, every kind is bound at 0 and its draw names its first record.
    const bool regions = frameData.layout == InstanceLayout::Regions;
    std::array<VkDeviceSize, 4> regionOffsets{};
    for (size_t k = 0; k < 4; ++k)
        regionOffsets[k] = regions ? instanceRegions(capacities)[k] * sizeof(InstanceData) : 0;

    for (uint32_t slot = 0; slot < FRAME_SLOTS; ++slot) {
        const SlotBuffers& buffers = slots[slot];
        for (uint32_t i = 0; i < images; ++i) {
            VkCommandBuffer cb = commandBuffers[slot * images + i];
            VkCommandBufferBeginInfo begin{};
            begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
            check(vkBeginCommandBuffer(cb, &begin), "Failed to begin recording command buffer!");

            VkRenderPassBeginInfo pass{};
            pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
            pass.renderPass = renderPass;
            pass.framebuffer = framebuffers[i];
            pass.renderArea = {{0, 0}, swapchainExtent};
            pass.clearValueCount = 2;
            pass.pClearValues = clear;
            vkCmdBeginRenderPass(cb, &pass, VK_SUBPASS_CONTENTS_INLINE);
            vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 0, 1,
                                    &descriptorSets[i], 0, nullptr);

            const VkBuffer meshBuffers[2] = {vertexBuffer, buffers.instanceBuffer};
            vkCmdBindVertexBuffers(cb, 0, 2, meshBuffers, offsets);
            vkCmdBindIndexBuffer(cb, indexBuffer, 0, VK_INDEX_TYPE_UINT16);
            vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            if (regions) {
                drawIndirect(cb, buffers.indirectBuffer, DRAW_SPHERES, 1);
                vkCmdBindVertexBuffers(cb, 1, 1, &buffers.instanceBuffer,
                                       &regionOffsets[DRAW_CYLINDERS]);
                drawIndirect(cb, buffers.indirectBuffer, DRAW_CYLINDERS, 1);
                vkCmdBindVertexBuffers(cb, 1, 1, &buffers.instanceBuffer,
                                       &regionOffsets[DRAW_RECT]);
            } else {
                drawIndirect(cb, buffers.indirectBuffer, DRAW_SPHERES, 2);
            }
            vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, polyPipeline);
            drawIndirect(cb, buffers.indirectBuffer, DRAW_RECT, 1);
            const VkBuffer outlineBuffers[2] = {buffers.polyBuffer, buffers.instanceBuffer};
            const VkDeviceSize outlineOffsets[2] = {0, regionOffsets[DRAW_OUTLINE]};
            vkCmdBindVertexBuffers(cb, 0, 2, outlineBuffers, outlineOffsets);
            drawIndirect(cb, buffers.indirectBuffer, DRAW_OUTLINE, 1);

            vkCmdEndRenderPass(cb);
            check(vkEndCommandBuffer(cb), "Failed to end recording command buffer!");
        }
    }
}

void VulkanEngine::drawIndirect(VkCommandBuffer commandBuffer, VkBuffer buffer, uint32_t first,
                                uint32_t count) {
    const uint32_t stride = sizeof(VkDrawIndexedIndirectCommand);
    if (multiDrawIndirectEnabled) {
        vkCmdDrawIndexedIndirect(commandBuffer, buffer, VkDeviceSize(first) * stride, count,
                                 stride);
        return;
    }
    for (uint32_t k = 0; k < count; ++k)
        vkCmdDrawIndexedIndirect(commandBuffer, buffer, VkDeviceSize(first + k) * stride, 1,
                                 stride);
}

void VulkanEngine::cleanupSwapchainAndDependents() {
    if (device == VK_NULL_HANDLE)
        return;
    if (!commandBuffers.empty())
        vkFreeCommandBuffers(device, commandPool, uint32_t(commandBuffers.size()),
                             commandBuffers.data());
    commandBuffers.clear();
    vkDestroyDescriptorPool(device, descriptorPool, nullptr);
    descriptorPool = VK_NULL_HANDLE;
    descriptorSets.clear();
    for (size_t i = 0; i < uniformBuffers.size(); ++i) {
        vkDestroyBuffer(device, uniformBuffers[i], nullptr);
        vkFreeMemory(device, uniformBuffersMemory[i], nullptr);
    }
    uniformBuffers.clear();
    uniformBuffersMemory.clear();
    for (VkFramebuffer fb : framebuffers)
        vkDestroyFramebuffer(device, fb, nullptr);
    framebuffers.clear();
    vkDestroyPipeline(device, polyPipeline, nullptr);
    vkDestroyPipeline(device, pipeline, nullptr);
    vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
    vkDestroyRenderPass(device, renderPass, nullptr);
    polyPipeline = pipeline = VK_NULL_HANDLE;
    pipelineLayout = VK_NULL_HANDLE;
    renderPass = VK_NULL_HANDLE;
    vkDestroyImageView(device, depthView, nullptr);
    vkDestroyImage(device, depthImage, nullptr);
    vkFreeMemory(device, depthImageMemory, nullptr);
    depthView = VK_NULL_HANDLE;
    depthImage = VK_NULL_HANDLE;
    depthImageMemory = VK_NULL_HANDLE;
    vkDestroyImageView(device, colorView, nullptr);
    vkDestroyImage(device, colorImage, nullptr);
    vkFreeMemory(device, colorImageMemory, nullptr);
    colorView = VK_NULL_HANDLE;
    colorImage = VK_NULL_HANDLE;
    colorImageMemory = VK_NULL_HANDLE;
    for (VkImageView view : swapchainImageViews)
        vkDestroyImageView(device, view, nullptr);
    swapchainImageViews.clear();
    for (VkSemaphore semaphore : renderFinished)
        vkDestroySemaphore(device, semaphore, nullptr);
    renderFinished.clear();
    vkDestroySwapchainKHR(device, swapchain, nullptr);
    swapchain = VK_NULL_HANDLE;
    swapchainImages.clear();
}

void VulkanEngine::recreateSwapchainAndDependents() {
    check(vkDeviceWaitIdle(device), "Failed to wait for the device to be idle!");
    cleanupSwapchainAndDependents();
    createSwapchainAndDependents();
}
