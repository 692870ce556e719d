// Translucent surfaces: handed over by the owner, uploaded once by the render thread, drawn after
// the opaque molecule with the depth test on and depth writes off, far sides before near ones.
#include "render/VulkanCheck.h"
#include "render/VulkanEngine.h"

#include <cstddef>
#include <string>

// Called on the owner's thread; it only stores the mesh and raises the flag, and the render
// thread's updateSurfaces does the device work. A null pointer counts as a change too and takes
// the surfaces away. A second call before updateSurfaces runs replaces the first mesh, so only the
// last one handed over is uploaded.
void VulkanEngine::setSurfaces(std::shared_ptr<const SurfaceMesh> mesh) {
    std::lock_guard lock(surfaceMutex);
    pendingSurfaces = std::move(mesh);
    surfacesChanged = true;
}

// The mesh is taken and the flag cleared under surfaceMutex, but the device wait and the uploads
// happen after the lock is released, so setSurfaces never waits on the GPU. With no change pending
// it returns without touching the device.
void VulkanEngine::updateSurfaces() {
    std::shared_ptr<const SurfaceMesh> mesh;
    {
        std::lock_guard lock(surfaceMutex);
        if (!surfacesChanged)
            return;
        surfacesChanged = false;
        // Moving out leaves pendingSurfaces empty, so the engine holds no second reference to a
        // mesh that has already been taken.
        mesh = std::move(pendingSurfaces);
    }
    // Rare (the owner hands over a new surface, or takes it away): wait for the device, replace
    // the buffers and record the commands that name them.
    check(vkDeviceWaitIdle(vkDevice()), "Failed to wait for the device to be idle!");
    // The count is cleared and the old buffers released before anything new is made, so with no
    // usable mesh recordSurfaces sees a count of 0 and draws nothing.
    dev.surfaceIndexCount = 0;
    dev.surfaceVertices = {};
    dev.surfaceIndices = {};
    // A null mesh, an empty one or one without vertices leaves the surfaces undrawn.
    if (mesh && !mesh->empty() && !mesh->vertices.empty()) {
        dev.surfaceVertices = createDataBuffer(mesh->vertices, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        dev.surfaceIndices = createDataBuffer(mesh->indices, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
        // Rounds down to whole triangles: 10 indices give 10 / 3 * 3 = 9, three triangles, and the
        // tenth index is never drawn.
        dev.surfaceIndexCount = uint32_t(mesh->indices.size() / 3 * 3);
    }
    // Counts every hand-over that was handled, removals included.
    ++surfaceUploads;
    // Before the first swapchain there are no command buffers to record again;
    // createSwapchainAndDependents records them later and picks up these buffers then.
    if (sc.swapchain)
        recordCommandBuffers();
}

// Draws the same indices twice, first with the far-side pipeline and then with the near-side one,
// so near sides blend over far ones. The surface buffers replace binding 0 and the index buffer,
// so the caller's mesh bindings are restored at the end from meshBuffers and meshOffsets for the
// draws recorded after this.
void VulkanEngine::recordSurfaces(VkCommandBuffer cb, const VkBuffer* meshBuffers,
                                  const VkDeviceSize* meshOffsets) {
    // Nothing uploaded: no binding is changed, so the caller's bindings are still in place.
    if (dev.surfaceIndexCount == 0)
        return;
    const VkDeviceSize zero = 0;
    vkCmdBindVertexBuffers(cb, 0, 1, dev.surfaceVertices.ptr(), &zero);
    // Surface indices are 32-bit, unlike the mesh's 16-bit ones.
    vkCmdBindIndexBuffer(cb, dev.surfaceIndices.get(), 0, VK_INDEX_TYPE_UINT32);
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, sc.surfaceBackPipeline.get());
    vkCmdDrawIndexed(cb, dev.surfaceIndexCount, 1, 0, 0, 0);
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, sc.surfaceFrontPipeline.get());
    vkCmdDrawIndexed(cb, dev.surfaceIndexCount, 1, 0, 0, 0);
    vkCmdBindVertexBuffers(cb, 0, 2, meshBuffers, meshOffsets);
    vkCmdBindIndexBuffer(cb, dev.indexBuffer.get(), 0, VK_INDEX_TYPE_UINT16);
}

// Builds two pipelines from one create info that differ only in the fragment shader's side
// constant. It uses sc.pipelineLayout and sc.renderPass, so it must run after both exist;
// createPipelines calls it last.
void VulkanEngine::createSurfacePipelines() {
    const VkDevice device = vkDevice();
    const std::string dir = geometry->getResDir() + "/shaders/";
    const gpu::ShaderModule vert = createShaderModule(dir + "surface.vert.spv");
    const gpu::ShaderModule frag = createShaderModule(dir + "surface.frag.spv");

    // Which side of the surfaces a pipeline draws: 0 the far side, 1 the near side. The side is
    // told by the normal, so it does not depend on how the triangles wind.
    int32_t side = 0;
    // sideInfo points at side by address, so setting side to 1 before the second create changes
    // the constant that pipeline gets.
    const VkSpecializationMapEntry sideEntry{0, 0, sizeof(int32_t)};
    const VkSpecializationInfo sideInfo{1, &sideEntry, sizeof(int32_t), &side};
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vert.get();
    stages[0].pName = "main";
    stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = frag.get();
    stages[1].pName = "main";
    // Only the fragment stage is specialised; the vertex stage gets no constant.
    stages[1].pSpecializationInfo = &sideInfo;

    // One per-vertex binding; locations 0, 1 and 2 read position, normal and colour at their
    // offsets in SurfaceVertex.
    const VkVertexInputBindingDescription binding{0, sizeof(SurfaceVertex),
                                                  VK_VERTEX_INPUT_RATE_VERTEX};
    const VkVertexInputAttributeDescription attributes[3] = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(SurfaceVertex, position)},
        {1, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(SurfaceVertex, normal)},
        {2, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(SurfaceVertex, color)}};
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = 3;
    vertexInput.pVertexAttributeDescriptions = attributes;

    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;

    // Viewport and scissor are fixed in the pipeline, so a new extent needs new pipelines;
    // createSwapchainAndDependents sets windowExtent equal to sc.extent before this runs.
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
    // With no culling both faces of each triangle reach the fragment shader, which keeps the side
    // given by the constant.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // Must equal the sample count of the render pass's colour and depth attachments.
    multisample.rasterizationSamples = msaaSamples;

    // Hidden by the molecule in front of them, hiding nothing drawn after them.
    VkPipelineDepthStencilStateCreateInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depth.depthTestEnable = VK_TRUE;
    depth.depthWriteEnable = VK_FALSE;
    // Compared against the depth the opaque draws left, which starts each frame cleared to 1.0.
    depth.depthCompareOp = VK_COMPARE_OP_LESS;

    VkPipelineColorBlendAttachmentState blendAttachment{};
    blendAttachment.blendEnable = VK_TRUE;
    // Colour is blended over what is already drawn by the surface's alpha; alpha adds the source
    // fully and keeps one minus its share of the destination.
    blendAttachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    blendAttachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blendAttachment.colorBlendOp = VK_BLEND_OP_ADD;
    blendAttachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blendAttachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blendAttachment.alphaBlendOp = VK_BLEND_OP_ADD;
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
    sc.surfaceBackPipeline = gpu::createGraphicsPipeline(
        device, info, "Failed to create graphics pipeline for surfaces!");
    side = 1;
    // Same create info, now with side 1, since sideInfo reads side when the pipeline is created.
    sc.surfaceFrontPipeline = gpu::createGraphicsPipeline(
        device, info, "Failed to create graphics pipeline for surfaces!");
}
