// Under the thread sanitizer: reports whose stacks run through the toolkit's system libraries
// (GLib's own worker threads, fontconfig) or the CPU Vulkan driver and validation layer are left
// out. Those libraries are not built for the sanitizer and synchronise in ways it cannot see;
// every report of this kind seen so far had them at the top of both stacks.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libglib-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libfontconfig.so\n"
           "race:libgtk-3.so\n"
           "race:libgdk-3.so\n"
           "race:libvulkan_lvp.so\n"
           "race:libVkLayer_khronos_validation.so\n"
           "deadlock:libglib-2.0.so\n"
           "deadlock:libgobject-2.0.so\n"
           "deadlock:libVkLayer_khronos_validation.so\n";
}
