// Reports from inside the CPU Vulkan driver and the validation layer, which are not built for
// the thread sanitizer and synchronise in ways it cannot see, are not ours to act on.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libvulkan_lvp.so\n"
           "race:libVkLayer_khronos_validation.so\n"
           "deadlock:libVkLayer_khronos_validation.so\n";
}
