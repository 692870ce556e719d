// Reads arbitrary bytes as the element and bond configuration. Bad input is rejected with an
// exception; anything else (a crash, a hang, a read out of range) is a fault.
#include <cstdint>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const KV::Settings settings;
    // The scratch configuration defines a few elements; the input adds to its tables.
    std::unique_ptr<KV::Model> model = kvfuzz::scratch().model(settings);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        model->loadConfig(in);
    } catch (const std::exception&) {
        return 0;
    }
    for (const KV::ElementPtr& e : model->elements)
        kvfuzz::expect(model->findElementByName(e->name) == e, "element not found by name");
    return 0;
}
