// Elements beyond the configuration: the periodic table's, made on demand and shared.
#include <algorithm>
#include <array>
#include <mutex>

#include "Model.h"
#include "PeriodicTable.h"
#include "TableElements.h"

namespace KV {

namespace {

// A configured element's covalent radius is the table's for its symbol; a configured name that
// is no element gets that of carbon.
float covalentRadius(const ElementPtr& e) {
    const ElementData* data = PeriodicTable::byNumber(e->number);
    return data ? data->covalentRadius : 0.76f;
}

} // namespace

namespace PeriodicTable {

namespace {

struct Made {
    std::mutex mutex;
    std::array<ElementPtr, COUNT> elements;
};

// Never destroyed: the records may outlive every model, and static destruction order must not
// matter.
Made& made() {
    static Made* instance = new Made;
    return *instance;
}

} // namespace

ElementPtr tableElement(uint32_t number) {
    const ElementData* data = byNumber(number);
    if (!data)
        return nullptr;
    Made& m = made();
    std::lock_guard lock(m.mutex);
    ElementPtr& e = m.elements[number - 1];
    if (!e)
        e = Element::create(data->symbol, data->vdwRadius, data->color, data->maxValence,
                            float(data->weight), number);
    return e;
}

bool isTableElement(const Element* element) {
    if (!element || !byNumber(element->number))
        return false;
    Made& m = made();
    std::lock_guard lock(m.mutex);
    return m.elements[element->number - 1].get() == element;
}

} // namespace PeriodicTable

ElementPtr Model::findAnyElement(const std::string& symbol) const {
    if (ElementPtr e = findElementByName(symbol))
        return e;
    const ElementData* data = PeriodicTable::bySymbol(symbol);
    return data ? elementByNumber(data->number) : nullptr;
}

ElementPtr Model::elementByNumber(uint32_t number) const {
    const ElementData* data = PeriodicTable::byNumber(number);
    if (!data)
        return nullptr;
    for (const ElementPtr& e : elements)
        if (e->number == number)
            return e;
    return PeriodicTable::tableElement(number);
}

bool Model::isConfigured(const ElementPtr& element) const {
    return std::find(elements.begin(), elements.end(), element) != elements.end();
}

bool Model::bondListed(const ElementPtr& a, const ElementPtr& b, unsigned order) const {
    if (order < 1 || order > 3 || !a || !b)
        return false;
    if (order <= bondLengths.size() && getBondTypes(order).contains(ElementPair::create(a, b)))
        return true;
    return !isConfigured(a) || !isConfigured(b);
}

float Model::idealBondLength(const ElementPtr& a, const ElementPtr& b, unsigned order) const {
    if (order < 1 || order > 3 || !a || !b)
        return 0.0f;
    if (isConfigured(a) && isConfigured(b)) {
        if (order > bondLengths.size())
            return 0.0f;
        const BondTable& table = getBondTypes(order);
        auto it = table.find(ElementPair::create(a, b));
        return it == table.end() ? 0.0f : it->second;
    }
    // Multiple bonds shorten as between carbons (1.54, 1.34, 1.20 angstrom).
    static constexpr float SHORTENING[] = {1.0f, 0.87f, 0.78f};
    return (covalentRadius(a) + covalentRadius(b)) * SHORTENING[order - 1];
}

} // namespace KV
