/*
 * Reads JSON text into Value trees and writes them back out. parse checks the byte limit, then a
 * Parser walks the text once by recursive descent. Its value method dispatches on the first
 * character to object, array, string, number or a literal, and depth grows by one per container.
 * The first failure records a message with the line it stopped on, and later failures keep that
 * message. writeValue prints a tree recursively, putting arrays without nested containers on one
 * line and indenting objects and other arrays by level.
 */
#include "qc/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>

namespace KV::QC::Json {

// Scans the members in document order, so when a key appears twice the first member is returned;
// the cost grows with the member count.
const Value* Value::find(std::string_view key) const {
    if (!isObject())
        return nullptr;
    for (const auto& [k, v] : object())
        if (k == key)
            return &v;
    return nullptr;
}

namespace {

class Parser {
  public:
    // The parser keeps a view of the text and a reference to the limits, so both must outlive it,
    // as they do inside parse.
    Parser(std::string_view text, const Limits& limits) : s_(text), limits_(limits) {}

    // Parses one value with whitespace around it. On any failure the partial tree is replaced by
    // null, so callers see either a whole value or an error. Trailing text, as in "1 2", fails
    // after the first value has been read.
    ParseResult run() {
        ParseResult r;
        space();
        if (!value(r.value, 0)) {
            r.error = error_;
            r.value = nullptr;
            return r;
        }
        space();
        if (pos_ != s_.size()) {
            fail("there is more after the document");
            r.error = error_;
            r.value = nullptr;
        }
        return r;
    }

  private:
    bool fail(const std::string& what) {
        if (error_.empty()) {
            std::size_t line = 1;
            for (std::size_t i = 0; i < pos_ && i < s_.size(); ++i)
                line += s_[i] == '\n';
            error_ = "line " + std::to_string(line) + ": " + what;
        }
        return false;
    }
    // Skips only the four whitespace characters JSON allows.
    void space() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
    // substr clips at the end of the text, so a cut-off "tru" fails the comparison rather than
    // reading past the text.
    bool literal(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word)
            return fail("a value does not read");
        pos_ += word.size();
        return true;
    }

    // Depth counts the containers around this value: the root is 0, and each array or object adds
    // one for its items. With maxDepth 64, a value inside 65 nested containers is refused.
    // Anything that does not start with a bracket, quote, t, f or n goes to number, which reports
    // it as unreadable.
    bool value(Value& out, std::size_t depth) {
        if (depth > limits_.maxDepth)
            return fail("the document is nested too deeply");
        if (pos_ >= s_.size())
            return fail("the document ends too early");
        char c = s_[pos_];
        switch (c) {
        case '{':
            return object(out, depth);
        case '[':
            return array(out, depth);
        case '"': {
            std::string str;
            if (!string(str))
                return false;
            out = std::move(str);
            return true;
        }
        case 't':
            // The value is set before the word is checked; if the word does not match, run
            // discards the tree anyway.
            out = true;
            return literal("true");
        case 'f':
            out = false;
            return literal("false");
        case 'n':
            out = nullptr;
            return literal("null");
        default:
            return number(out);
        }
    }

    // Checks the JSON number shape by hand: an optional minus, digits, an optional fraction and an
    // optional exponent. It then converts exactly that span with from_chars. A value too large for
    // a double, such as 1e400, makes from_chars report an error and fails as out of range, and so
    // does any result that is not finite.
    bool number(Value& out) {
        std::size_t b = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-')
            ++pos_;
        auto digits = [&] {
            std::size_t d = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9')
                ++pos_;
            return pos_ > d;
        };
        if (!digits())
            return fail("a value does not read");
        // A dot must be followed by at least one digit, so "1." fails.
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            if (!digits())
                return fail("a number does not read");
        }
        // An exponent needs digits after its optional sign: "2e" fails, while "2E+3" reads as
        // 2000.
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-'))
                ++pos_;
            if (!digits())
                return fail("a number does not read");
        }
        double v = 0;
        auto [p, ec] = std::from_chars(s_.data() + b, s_.data() + pos_, v);
        if (ec != std::errc() || p != s_.data() + pos_ || !std::isfinite(v))
            return fail("a number is out of range");
        out = v;
        return true;
    }

    // Encodes a code point as one to four UTF-8 bytes, chosen by its range; for example, 0xE9
    // gives 0xC3 0xA9. string passes only code points up to 0x10FFFF and none from the surrogate
    // range.
    static void utf8(std::string& out, unsigned cp) {
        if (cp < 0x80)
            out += char(cp);
        else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // Reads exactly four hex digits of either case into cp, moving pos_ past each one. Fewer than
    // four characters left, or a non-hex character, fails.
    bool hex4(unsigned& cp) {
        if (pos_ + 4 > s_.size())
            return fail("an escape does not read");
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            char h = s_[pos_++];
            cp <<= 4;
            if (h >= '0' && h <= '9')
                cp |= unsigned(h - '0');
            else if (h >= 'a' && h <= 'f')
                cp |= unsigned(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                cp |= unsigned(h - 'A' + 10);
            else
                return fail("an escape does not read");
        }
        return true;
    }

    // Called with pos_ on the opening quote; it leaves pos_ after the closing quote. Bytes other
    // than the quote, the backslash and control characters are copied as they are, so UTF-8 text
    // passes through without being decoded.
    bool string(std::string& out) {
        ++pos_; // the opening quote
        for (;;) {
            if (pos_ >= s_.size())
                return fail("a string is not closed");
            char c = s_[pos_++];
            if (c == '"')
                return true;
            // Raw characters below 0x20, newlines among them, are not allowed inside a string and
            // must be escaped.
            if (static_cast<unsigned char>(c) < 0x20)
                return fail("a string holds a control character");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size())
                return fail("a string is not closed");
            char e = s_[pos_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned cp = 0;
                if (!hex4(cp))
                    return false;
                if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(pos_, 2) == "\\u") {
                    pos_ += 2;
                    unsigned low = 0;
                    if (!hex4(low))
                        return false;
                    if (low < 0xDC00 || low >= 0xE000)
                        return fail("an escape does not read");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xD800 && cp < 0xE000) {
                    return fail("an escape does not read");
                }
                utf8(out, cp);
                break;
            }
            default:
                return fail("an escape does not read");
            }
        }
    }

    // pos_ is on '['. An empty array is handled first, so "[]" is not read as an array with one
    // missing item. Each item is emplaced before it is parsed, so it is built in place. A trailing
    // comma, as in "[1,]", fails because the next value starts with ']'.
    bool array(Value& out, std::size_t depth) {
        ++pos_;
        Array items;
        space();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            out = std::move(items);
            return true;
        }
        for (;;) {
            space();
            items.emplace_back();
            if (!value(items.back(), depth + 1))
                return false;
            space();
            if (pos_ >= s_.size())
                return fail("an array is not closed");
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == ']') {
                ++pos_;
                out = std::move(items);
                return true;
            }
            return fail("an array's items are not separated by commas");
        }
    }

    // Members are appended in document order, and duplicate keys are all kept. An empty object is
    // handled first. A trailing comma, as in {"a":1,}, fails because the next key does not start
    // with a quote.
    bool object(Value& out, std::size_t depth) {
        ++pos_;
        Object members;
        space();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            out = std::move(members);
            return true;
        }
        for (;;) {
            space();
            if (pos_ >= s_.size() || s_[pos_] != '"')
                return fail("an object's key is not a string");
            std::string key;
            if (!string(key))
                return false;
            space();
            if (pos_ >= s_.size() || s_[pos_] != ':')
                return fail("an object's key has no colon");
            ++pos_;
            space();
            members.emplace_back(std::move(key), Value());
            if (!value(members.back().second, depth + 1))
                return false;
            space();
            if (pos_ >= s_.size())
                return fail("an object is not closed");
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == '}') {
                ++pos_;
                out = std::move(members);
                return true;
            }
            return fail("an object's members are not separated by commas");
        }
    }

    // s_ is the whole text, pos_ is the next unread character, and error_ is the first failure
    // message, empty while parsing succeeds.
    std::string_view s_;
    const Limits& limits_;
    std::size_t pos_ = 0;
    std::string error_;
};

void writeString(std::ostream& out, const std::string& s) {
    out << '"';
    for (char c : s) {
        switch (c) {
        case '"':
            out << "\\\"";
            break;
        case '\\':
            out << "\\\\";
            break;
        case '\n':
            out << "\\n";
            break;
        case '\r':
            out << "\\r";
            break;
        case '\t':
            out << "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
                out << buf;
            } else {
                out << c;
            }
        }
    }
    out << '"';
}

// Infinity and NaN have no JSON form and are written as null. to_chars without a precision writes
// the shortest text that reads back as the same double, and 32 bytes hold the longest such text.
void writeNumber(std::ostream& out, double v) {
    if (!std::isfinite(v)) {
        out << "null";
        return;
    }
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.write(buf, p - buf);
}

// True when no item is an array or an object; an empty array also counts as flat.
bool flat(const Array& a) {
    for (const Value& v : a)
        if (v.isArray() || v.isObject())
            return false;
    return true;
}

// level is the nesting depth of v, and each line break is followed by indent*level spaces.
void writeValue(std::ostream& out, const Value& v, int indent, int level) {
    auto newline = [&](int l) {
        out << '\n';
        for (int i = 0; i < indent * l; ++i)
            out << ' ';
    };
    if (v.isNull())
        out << "null";
    else if (const bool* b = std::get_if<bool>(&v.data))
        out << (*b ? "true" : "false");
    else if (v.isNumber())
        writeNumber(out, v.number());
    else if (v.isString())
        writeString(out, v.string());
    else if (v.isArray()) {
        const Array& a = v.array();
        out << '[';
        // A flat array stays on one line, as [1, 2, "a"]. Otherwise each item gets its own line
        // one level deeper, and the closing bracket returns to this level. An empty array prints
        // as [].
        bool oneLine = flat(a);
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i)
                out << (oneLine ? ", " : ",");
            if (!oneLine)
                newline(level + 1);
            writeValue(out, a[i], indent, level + 1);
        }
        if (!oneLine && !a.empty())
            newline(level);
        out << ']';
    } else {
        // Each object member always goes on its own line, so with indent 2 an object prints as {,
        // a line "  "a": 1", and a closing }. An empty object prints as {}.
        const Object& o = v.object();
        out << '{';
        for (std::size_t i = 0; i < o.size(); ++i) {
            if (i)
                out << ',';
            newline(level + 1);
            writeString(out, o[i].first);
            out << ": ";
            writeValue(out, o[i].second, indent, level + 1);
        }
        if (!o.empty())
            newline(level);
        out << '}';
    }
}

} // namespace

// The size is checked before any parsing, and a text of exactly maxBytes is accepted.
ParseResult parse(std::string_view text, const Limits& limits) {
    if (text.size() > limits.maxBytes)
        return {nullptr, "the document is too large"};
    return Parser(text, limits).run();
}

// Reads 64 KiB at a time. The loop condition also takes the final short read, when read fails but
// gcount is still above zero. Reading stops as soon as the text grows past maxBytes, without
// consuming the rest of the stream. A stream error and the end of input are treated alike:
// whatever was read gets parsed.
ParseResult parse(std::istream& in, const Limits& limits) {
    std::string text;
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, std::size_t(in.gcount()));
        if (text.size() > limits.maxBytes)
            return {nullptr, "the document is too large"};
    }
    return parse(text, limits);
}

// The document always ends with a newline after the top-level value.
void write(std::ostream& out, const Value& value, int indent) {
    writeValue(out, value, indent, 0);
    out << '\n';
}

} // namespace KV::QC::Json
