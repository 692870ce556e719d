// A small JSON document model with a reader and a writer, for Chemical JSON. The reader refuses
// nesting deeper than a limit and documents larger than a limit, and says where it stopped.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace KV::QC::Json {

struct Value;
using Array = std::vector<Value>;
using Object = std::vector<std::pair<std::string, Value>>; // in the document's order

struct Value {
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> data = nullptr;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data(b) {}
    Value(double d) : data(d) {}
    Value(int i) : data(double(i)) {}
    Value(std::string s) : data(std::move(s)) {}
    Value(const char* s) : data(std::string(s)) {}
    Value(Array a) : data(std::move(a)) {}
    Value(Object o) : data(std::move(o)) {}

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(data); }
    bool isNumber() const { return std::holds_alternative<double>(data); }
    bool isString() const { return std::holds_alternative<std::string>(data); }
    bool isArray() const { return std::holds_alternative<Array>(data); }
    bool isObject() const { return std::holds_alternative<Object>(data); }
    double number() const { return std::get<double>(data); }
    const std::string& string() const { return std::get<std::string>(data); }
    const Array& array() const { return std::get<Array>(data); }
    const Object& object() const { return std::get<Object>(data); }
    Object& object() { return std::get<Object>(data); }
    // The member of an object, or nullptr (also when this is no object).
    const Value* find(std::string_view key) const;
};

struct Limits {
    std::size_t maxDepth = 64;
    std::size_t maxBytes = std::size_t(1) << 30;
};

struct ParseResult {
    Value value;
    std::string error; // empty on success: "line 3: a string is not closed"
    bool ok() const { return error.empty(); }
};

ParseResult parse(std::string_view text, const Limits& limits = {});
// Reads the whole stream (up to the size limit) and parses it.
ParseResult parse(std::istream& in, const Limits& limits = {});

// Writes the value; numbers with up to 17 significant digits, so they read back exactly.
// Arrays of numbers go on one line; `indent` spaces per level elsewhere.
void write(std::ostream& out, const Value& value, int indent = 2);

} // namespace KV::QC::Json
