// Swapchain and everything that depends on it: targets, render pass, pipelines, framebuffers,
// uniform buffers, descriptor sets and the pre-recorded command buffers.
#include "render/VulkanCheck.h"
#include "render/VulkanEngine.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Takes B8G8R8A8_UNORM in the sRGB non-linear colour space when the surface offers it, otherwise
// the first format listed. The caller checks that the list is not empty before calling, since
// front() needs an element. captureImage reads this same format from sc.format to decide the byte
// order of a plain copy.
VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats) {
    for (const VkSurfaceFormatKHR& f : formats)
        if (f.format == VK_FORMAT_B8G8R8A8_UNORM &&
            f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
            return f;
    return formats.front();
}

// Mailbox when offered; otherwise FIFO, which every Vulkan surface is required to support.
VkPresentModeKHR choosePresentMode(const std::vector<VkPresentModeKHR>& modes) {
    for (VkPresentModeKHR m : modes)
        if (m == VK_PRESENT_MODE_MAILBOX_KHR)
            return m;
    return VK_PRESENT_MODE_FIFO_KHR;
}

// An attachment that starts each frame undefined and has no stencil.
VkAttachmentDescription attachment(VkFormat format, VkSampleCountFlagBits samples,
                                   VkAttachmentLoadOp load, VkAttachmentStoreOp store,
                                   VkImageLayout finalLayout) {
    // Both layouts are set by the caller's load and store ops; starting from UNDEFINED means no
    // content is kept from before the pass.
    VkAttachmentDescription a{};
    a.format = format;
    a.samples = samples;
    a.loadOp = load;
    a.storeOp = store;
    a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    a.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    a.finalLayout = finalLayout;
    return a;
}

} // namespace

// Builds in an order where each step needs the ones before it: swapchain and images, per-image
// semaphores and views, the multisampled colour and depth targets, then the render pass (needs the
// formats), pipelines (need the pass and extent), framebuffers (need views and pass), per-image
// uniform buffers and descriptor sets, and finally the command buffers that name all of these. The
// camera gets the new extent last.
void VulkanEngine::createSwapchainAndDependents() {
    const VkDevice device = vkDevice();
    const VkSurfaceKHR surface = dev.surface.get();
    VkSurfaceCapabilitiesKHR caps;
    check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &caps),
          "Failed to get surface capabilities!");
    const VkPhysicalDevice physical = physicalDevice;
    const std::vector<VkSurfaceFormatKHR> formats = enumerate<VkSurfaceFormatKHR>(
        [physical, surface](uint32_t* count, VkSurfaceFormatKHR* data) {
            return vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, count, data);
        },
        "Failed to query surface formats!");
    const std::vector<VkPresentModeKHR> modes = enumerate<VkPresentModeKHR>(
        [physical, surface](uint32_t* count, VkPresentModeKHR* data) {
            return vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, count, data);
        },
        "Failed to query present modes!");
    // Checked before chooseSurfaceFormat, which takes the first format when none matches.
    if (formats.empty())
        throw std::runtime_error("Failed to create swap chain!");

    const VkSurfaceFormatKHR format = chooseSurfaceFormat(formats);
    const VkPresentModeKHR mode = choosePresentMode(modes);
    VkExtent2D extent = caps.currentExtent;
    // A current extent of 0xFFFFFFFF means the surface lets the swapchain choose; the window's
    // size is then clamped into the allowed range, e.g. a window 3000 wide with a maximum of 2560
    // gets 2560.
    if (extent.width == 0xFFFFFFFFu) {
        extent.width =
            std::clamp(windowExtent.width, caps.minImageExtent.width, caps.maxImageExtent.width);
        extent.height =
            std::clamp(windowExtent.height, caps.minImageExtent.height, caps.maxImageExtent.height);
    }
    // A window of no size (unmapped, collapsed) cannot have a swapchain.
    if (extent.width == 0 || extent.height == 0)
        throw std::runtime_error("Failed to create swap chain!");
    sc.extent = extent;
    // windowExtent is overwritten with the chosen extent, so the viewports and framebuffers built
    // from it match the swapchain images.
    windowExtent = extent;

    // One more image than the minimum, capped by the maximum; a maximum of 0 means no cap. With a
    // minimum of 2 and a maximum of 3 this gives 3, and with 3 and 3 it stays 3.
    uint32_t imageCount = caps.minImageCount + 1;
    if (caps.maxImageCount != 0)
        imageCount = std::min(imageCount, caps.maxImageCount);

    VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Transfer use is asked for only where the surface supports it; transferSrc then tells
    // captureImage whether it can read the images at all.
    usage |= caps.supportedUsageFlags &
             (VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    sc.transferSrc = (usage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;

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
    // With two queue families the images are shared concurrently, so no ownership transfer between
    // graphics and present is needed.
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
    sc.swapchain = gpu::create<gpu::Swapchain>(device, vkCreateSwapchainKHR, info,
                                               "Failed to create swap chain!");
    const VkSwapchainKHR swapchain = sc.swapchain.get();
    sc.images = enumerate<VkImage>(
        [device, swapchain](uint32_t* count, VkImage* data) {
            return vkGetSwapchainImagesKHR(device, swapchain, count, data);
        },
        "Failed to get swap chain images!");
    sc.format = format.format;

    VkSemaphoreCreateInfo semaphoreInfo{};
    semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    // One semaphore for each swapchain image, in the same order as sc.images.
    for (size_t i = 0; i < sc.images.size(); ++i)
        sc.renderFinished.push_back(
            gpu::create<gpu::Semaphore>(device, vkCreateSemaphore, semaphoreInfo,
                                        "Failed to create synchronization objects for a frame!"));
    for (VkImage image : sc.images)
        sc.imageViews.push_back(
            gpu::createImageView(device, image, sc.format, VK_IMAGE_ASPECT_COLOR_BIT, 1));

    // One shape serves both targets: the colour target uses it as is and the depth target reuses
    // it with only the format changed.
    gpu::Image::Shape target{sc.extent.width, sc.extent.height, 1,
                             msaaSamples,     sc.format,        VK_IMAGE_TILING_OPTIMAL};
    // A single multisampled colour target for all swapchain images; every framebuffer names it as
    // attachment 0.
    sc.color =
        gpu::Image(context(), target,
                   VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                   VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    sc.color.createView(VK_IMAGE_ASPECT_COLOR_BIT);

    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    // Candidates in order of preference; the first whose optimal tiling supports depth attachments
    // wins, and a stencil part is accepted though the pass never uses it.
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
    sc.depthFormat = depthFormat;
    target.format = depthFormat;
    sc.depth = gpu::Image(context(), target, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                          VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    sc.depth.createView(VK_IMAGE_ASPECT_DEPTH_BIT);

    createRenderPass();
    createPipelines();
    createFramebuffers();
    createUniformBuffers();
    createDescriptorSets();
    recordCommandBuffers();
    // One entry per swapchain image, null meaning no frame is using that image yet.
    sc.imagesInFlight.assign(sc.images.size(), VK_NULL_HANDLE);

    // The owner's thread reads the camera under cameraMutex, e.g. fitView checks its width and
    // height, so the new extent is written under the same lock.
    std::lock_guard lock(cameraMutex);
    cam.setExtent(windowExtent.width, windowExtent.height);
}

// Attachment order 0 colour, 1 depth, 2 resolve must match the views in createFramebuffers and the
// two clear values in recordCommandBuffers; the resolve target loads as DONT_CARE and needs no
// clear value. Its final layout PRESENT_SRC is the layout captureImage's barrier expects its
// source in.
void VulkanEngine::createRenderPass() {
    // The multisampled colour and depth targets, and the swapchain image they resolve to.
    const VkAttachmentDescription attachments[3] = {
        attachment(sc.format, msaaSamples, VK_ATTACHMENT_LOAD_OP_CLEAR,
                   VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL),
        attachment(sc.depthFormat, msaaSamples, VK_ATTACHMENT_LOAD_OP_CLEAR,
                   VK_ATTACHMENT_STORE_OP_DONT_CARE,
                   VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL),
        attachment(sc.format, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                   VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR)};

    VkAttachmentReference colorRef{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkAttachmentReference depthRef{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    // The swapchain image receives the resolved colour at the end of the subpass, so it is never
    // drawn into directly.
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
    sc.renderPass = gpu::create<gpu::RenderPass>(vkDevice(), vkCreateRenderPass, info,
                                                 "Failed to create render pass!");
}

// The sphere, cylinder, poly and label pipelines are built from one create info, changing only the
// modules, topology and vertex input between creates. Each change carries over to every later
// pipeline, so the order of the changes matters when one is added or moved. The surface pipelines
// are built last with the same layout and pass.
void VulkanEngine::createPipelines() {
    const VkDevice device = vkDevice();
    const std::string dir = geometry->getResDir() + "/shaders/";
    const gpu::ShaderModule sphereVert = createShaderModule(dir + "sphere.vert.spv");
    const gpu::ShaderModule sphereFrag = createShaderModule(dir + "sphere.frag.spv");
    const gpu::ShaderModule cylinderVert = createShaderModule(dir + "cylinder.vert.spv");
    const gpu::ShaderModule cylinderFrag = createShaderModule(dir + "cylinder.frag.spv");
    const gpu::ShaderModule mainFrag = createShaderModule(dir + "main.frag.spv");
    const gpu::ShaderModule polyVert = createShaderModule(dir + "poly.vert.spv");
    const gpu::ShaderModule labelVert = createShaderModule(dir + "label.vert.spv");
    const gpu::ShaderModule labelFrag = createShaderModule(dir + "label.frag.spv");

    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = 1;
    // A single descriptor set layout, shared with the surface pipelines through sc.pipelineLayout.
    layoutInfo.pSetLayouts = dev.descriptorSetLayout.ptr();
    sc.pipelineLayout = gpu::create<gpu::PipelineLayout>(device, vkCreatePipelineLayout, layoutInfo,
                                                         "Failed to create pipeline layout!");

    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = sphereVert.get();
    stages[0].pName = "main";
    stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = sphereFrag.get();
    stages[1].pName = "main";
    // The impostors test each sample of a pixel against the surface themselves: they are told
    // how many samples there are.
    const int32_t samples = int32_t(msaaSamples);
    const VkSpecializationMapEntry sampleEntry{0, 0, sizeof(int32_t)};
    const VkSpecializationInfo sampleInfo{1, &sampleEntry, sizeof(int32_t), &samples};
    stages[1].pSpecializationInfo = &sampleInfo;

    // Binding 0 advances per mesh vertex and binding 1 per instance; locations 3 to 8 come from
    // the instance records.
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
    VkRect2D scissor{{0, 0}, sc.extent};
    VkPipelineViewportStateCreateInfo viewportState{};
    viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewportState.viewportCount = 1;
    viewportState.pViewports = &viewport;
    viewportState.scissorCount = 1;
    viewportState.pScissors = &scissor;

    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // The impostors' quads face the viewer whichever way they wind; their shaders leave out
    // what the surface does not cover.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = msaaSamples;
    // Sample shading only where the device feature was enabled; the 0.25 minimum has no effect
    // otherwise.
    multisample.sampleShadingEnable = enabled.sampleRateShading ? VK_TRUE : VK_FALSE;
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
    info.layout = sc.pipelineLayout.get();
    info.renderPass = sc.renderPass.get();
    info.subpass = 0;
    sc.spherePipeline = gpu::createGraphicsPipeline(
        device, info, "Failed to create graphics pipeline for spheres!");
    stages[0].module = cylinderVert.get();
    stages[1].module = cylinderFrag.get();
    // Only the modules change, so the cylinders keep the sample-count constant and every other
    // state of the spheres.
    sc.cylinderPipeline = gpu::createGraphicsPipeline(
        device, info, "Failed to create graphics pipeline for cylinders!");

    stages[0].module = polyVert.get();
    stages[1].module = mainFrag.get();
    // Cleared before the poly pipeline, and not set again, so neither main.frag nor label.frag is
    // given the sample-count constant.
    stages[1].pSpecializationInfo = nullptr;
    // Rectangle and outline are drawn as line strips with the same mesh and instance input as the
    // impostors.
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    sc.polyPipeline =
        gpu::createGraphicsPipeline(device, info, "Failed to create graphics pipeline for poly!");

    // Labels: one instance a character, its cell made from the vertex index, seen from the front
    // only; everything else as for the meshes.
    stages[0].module = labelVert.get();
    stages[1].module = labelFrag.get();
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    // The label records are read per instance from binding 0; no per-vertex buffer is bound.
    const VkVertexInputBindingDescription labelBinding = {0, sizeof(LabelData),
                                                          VK_VERTEX_INPUT_RATE_INSTANCE};
    const VkVertexInputAttributeDescription labelAttributes[4] = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(LabelData, center)},
        {1, 0, VK_FORMAT_R32_SFLOAT, offsetof(LabelData, radius)},
        {2, 0, VK_FORMAT_R32_SFLOAT, offsetof(LabelData, cell)},
        {3, 0, VK_FORMAT_R32_UINT, offsetof(LabelData, glyph)}};
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &labelBinding;
    vertexInput.vertexAttributeDescriptionCount = 4;
    vertexInput.pVertexAttributeDescriptions = labelAttributes;
    sc.labelPipeline =
        gpu::createGraphicsPipeline(device, info, "Failed to create graphics pipeline for labels!");

    createSurfacePipelines();
}

// One framebuffer per swapchain image; all share the one colour and depth target and differ only
// in the resolve view, in the render pass's attachment order.
void VulkanEngine::createFramebuffers() {
    for (const gpu::ImageView& view : sc.imageViews) {
        const VkImageView attachments[3] = {sc.color.view(), sc.depth.view(), view.get()};
        VkFramebufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = sc.renderPass.get();
        info.attachmentCount = 3;
        info.pAttachments = attachments;
        // windowExtent equals sc.extent here, as createSwapchainAndDependents set it.
        info.width = windowExtent.width;
        info.height = windowExtent.height;
        info.layers = 1;
        sc.framebuffers.push_back(gpu::create<gpu::Framebuffer>(
            vkDevice(), vkCreateFramebuffer, info, "Failed to create framebuffer!"));
    }
}

// One per swapchain image and kept mapped, so updateUniformBuffer can copy the camera block
// straight into the buffer of the image being drawn.
void VulkanEngine::createUniformBuffers() {
    for (size_t i = 0; i < sc.images.size(); ++i) {
        sc.uniformBuffers.emplace_back(
            context(), sizeof(UniformBlock), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        sc.uniformBuffers.back().map();
    }
}

// The pool holds exactly n sets of one uniform buffer and two image samplers each. Each set names
// its own image's uniform buffer and the shared texture and glyph atlas, so loadTexture and
// createGlyphAtlas must have run before this.
void VulkanEngine::createDescriptorSets() {
    const VkDevice device = vkDevice();
    const uint32_t n = uint32_t(sc.images.size());
    VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, n},
                                     {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2 * n}};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.poolSizeCount = 2;
    poolInfo.pPoolSizes = sizes;
    poolInfo.maxSets = n;
    sc.descriptorPool = gpu::create<gpu::DescriptorPool>(device, vkCreateDescriptorPool, poolInfo,
                                                         "Failed to create descriptor pool!");

    std::vector<VkDescriptorSetLayout> layouts(n, dev.descriptorSetLayout.get());
    VkDescriptorSetAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    alloc.descriptorPool = sc.descriptorPool.get();
    alloc.descriptorSetCount = n;
    alloc.pSetLayouts = layouts.data();
    sc.descriptorSets.resize(n);
    check(vkAllocateDescriptorSets(device, &alloc, sc.descriptorSets.data()),
          "Failed to allocate descriptor sets!");

    const VkDescriptorImageInfo images[2] = {
        {dev.textureSampler.get(), dev.texture.view(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {dev.glyphSampler.get(), dev.glyphs.view(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}};
    for (uint32_t i = 0; i < n; ++i) {
        const VkDescriptorBufferInfo bufferInfo{sc.uniformBuffers[i].get(), 0,
                                                sizeof(UniformBlock)};
        // Binding 0, the uniform buffer, then bindings 1 and 2, the two images.
        VkWriteDescriptorSet writes[3]{};
        for (uint32_t k = 0; k < 3; ++k) {
            writes[k].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[k].dstSet = sc.descriptorSets[i];
            writes[k].dstBinding = k;
            writes[k].descriptorCount = 1;
            // Binding 1 takes the texture and binding 2 the glyph atlas, from images[k - 1].
            writes[k].descriptorType = k == 0 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                                              : VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            if (k == 0)
                writes[k].pBufferInfo = &bufferInfo;
            else
                writes[k].pImageInfo = &images[k - 1];
        }
        vkUpdateDescriptorSets(device, 3, writes, 0, nullptr);
    }
}

// Records FRAME_SLOTS times images command buffers, the one for slot s and image i at s * images +
// i. Each names its slot's instance, indirect, outline and label buffers and the surface buffers,
// so it must be recorded again whenever any of them is made anew; the callers wait for the device
// to be idle first. The whole set replaces sc.commandBuffers.
void VulkanEngine::recordCommandBuffers() {
    const uint32_t images = uint32_t(sc.framebuffers.size());
    sc.commandBuffers =
        gpu::CommandBuffers(vkDevice(), dev.commandPool.get(), images * FRAME_SLOTS);

    // The background colour is read only here; a change shows only after the commands are recorded
    // again.
    const glm::vec3 bg = geometry->getBGColor();
    VkClearValue clear[2]{};
    clear[0].color = {{bg.r, bg.g, bg.b, 1.0f}};
    clear[1].depthStencil = {1.0f, 0};
    const VkDeviceSize offsets[2] = {0, 0};
    // Byte offset of each kind's region of the instance buffer, for the layout without
    // firstInstance; with it, every kind is bound at 0 and its draw names its first record.
    const bool regions = frameData.layout == InstanceLayout::Regions;
    // With regions, each kind's offset is its first record times the record size, e.g. a region
    // starting at record 64 is bound 64 * sizeof(InstanceData) bytes in; with the packed layout
    // every offset stays 0.
    std::array<VkDeviceSize, 4> regionOffsets{};
    for (size_t k = 0; k < 4; ++k)
        regionOffsets[k] = regions ? instanceRegions(capacities)[k] * sizeof(InstanceData) : 0;

    for (uint32_t slot = 0; slot < FRAME_SLOTS; ++slot) {
        const SlotBuffers& buffers = dev.slots[slot];
        const VkBuffer instances = buffers.instances.get();
        const VkBuffer indirect = buffers.indirect.get();
        for (uint32_t i = 0; i < images; ++i) {
            VkCommandBuffer cb = sc.commandBuffers[slot * images + i];
            VkCommandBufferBeginInfo begin{};
            begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
            check(vkBeginCommandBuffer(cb, &begin), "Failed to begin recording command buffer!");

            VkRenderPassBeginInfo pass{};
            pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
            pass.renderPass = sc.renderPass.get();
            pass.framebuffer = sc.framebuffers[i].get();
            pass.renderArea = {{0, 0}, sc.extent};
            pass.clearValueCount = 2;
            pass.pClearValues = clear;
            vkCmdBeginRenderPass(cb, &pass, VK_SUBPASS_CONTENTS_INLINE);
            vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, sc.pipelineLayout.get(), 0,
                                    1, &sc.descriptorSets[i], 0, nullptr);

            const VkBuffer meshBuffers[2] = {dev.vertexBuffer.get(), instances};
            vkCmdBindVertexBuffers(cb, 0, 2, meshBuffers, offsets);
            vkCmdBindIndexBuffer(cb, dev.indexBuffer.get(), 0, VK_INDEX_TYPE_UINT16);
            vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, sc.spherePipeline.get());
            // Each drawIndirect reads its command from the slot's indirect buffer, which
            // updateModelBuffers rewrites, so the counts can change from frame to frame without
            // recording again.
            drawIndirect(cb, indirect, DRAW_SPHERES, 1);
            vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, sc.cylinderPipeline.get());
            if (regions)
                vkCmdBindVertexBuffers(cb, 1, 1, &instances, &regionOffsets[DRAW_CYLINDERS]);
            drawIndirect(cb, indirect, DRAW_CYLINDERS, 1);
            // The translucent surfaces over the opaque molecule, before the overlays.
            const VkDeviceSize meshOffsets[2] = {0, regionOffsets[DRAW_CYLINDERS]};
            recordSurfaces(cb, meshBuffers, meshOffsets);
            if (regions)
                vkCmdBindVertexBuffers(cb, 1, 1, &instances, &regionOffsets[DRAW_RECT]);
            vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, sc.polyPipeline.get());
            drawIndirect(cb, indirect, DRAW_RECT, 1);
            // The outline takes its vertices from the slot's own poly buffer at binding 0, while
            // its indices still come from the mesh index buffer bound earlier.
            const VkBuffer outlineBuffers[2] = {buffers.poly.get(), instances};
            const VkDeviceSize outlineOffsets[2] = {0, regionOffsets[DRAW_OUTLINE]};
            vkCmdBindVertexBuffers(cb, 0, 2, outlineBuffers, outlineOffsets);
            drawIndirect(cb, indirect, DRAW_OUTLINE, 1);
            vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, sc.labelPipeline.get());
            // The label pipeline reads only binding 0, so the outline's binding 1 can stay as it
            // is.
            vkCmdBindVertexBuffers(cb, 0, 1, buffers.labels.ptr(), offsets);
            // One non-indexed command, taken from the slot's label indirect buffer that
            // updateModelBuffers rewrites.
            vkCmdDrawIndirect(cb, buffers.labelIndirect.get(), 0, 1, sizeof(VkDrawIndirectCommand));

            vkCmdEndRenderPass(cb);
            check(vkEndCommandBuffer(cb), "Failed to end recording command buffer!");
        }
    }
}

// Reads count commands starting at command first, each sizeof(VkDrawIndexedIndirectCommand) bytes
// (20) apart: first 2 starts at byte 40. Without the multiDrawIndirect feature each command is
// issued by its own call.
void VulkanEngine::drawIndirect(VkCommandBuffer commandBuffer, VkBuffer buffer, uint32_t first,
                                uint32_t count) {
    const uint32_t stride = sizeof(VkDrawIndexedIndirectCommand);
    if (enabled.multiDrawIndirect) {
        vkCmdDrawIndexedIndirect(commandBuffer, buffer, VkDeviceSize(first) * stride, count,
                                 stride);
        return;
    }
    for (uint32_t k = 0; k < count; ++k)
        vkCmdDrawIndexedIndirect(commandBuffer, buffer, VkDeviceSize(first + k) * stride, 1,
                                 stride);
}

// The device is idle before anything in use is replaced. createSwapchainAndDependents appends to
// sc's semaphore, view, framebuffer and uniform buffer lists, so sc is renewed first; a window of
// no size makes the rebuild throw.
void VulkanEngine::recreateSwapchainAndDependents() {
    check(vkDeviceWaitIdle(vkDevice()), "Failed to wait for the device to be idle!");
    gpu::renew(sc);
    createSwapchainAndDependents();
}
