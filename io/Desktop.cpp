// The desktop's view of the format registry.
#include "io/Desktop.h"

#include <algorithm>

#include "chem/XmlText.h"
#include "io/Registry.h"

namespace KV::IO {

using Chem::xmlEscape;

namespace {

// Each entry once, in first-seen order.
void addOnce(std::vector<std::string>& list, const std::string& item) {
    // A linear search keeps the first-seen order, and the lists are small. A second readable
    // format with the same MIME type therefore adds nothing to the list.
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

} // namespace

// Formats that cannot be read, and formats without a MIME type, are skipped, so the desktop is
// offered only types that Korvane actually opens.
std::vector<std::string> readableMimeTypes() {
    std::vector<std::string> types;
    for (const Format& f : formats())
        if (f.canRead && !f.mimeType.empty())
            addOnce(types, f.mimeType);
    return types;
}

std::string mimePackage() {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- The files Korvane reads: its own molecule files and the common "
        "chemical exchange formats. -->\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    // Each readable format sharing this type is merged into one entry. The comment and icon come
    // from the first format that has them, and the magic strings and globs are joined without
    // repeats.
    for (const std::string& type : readableMimeTypes()) {
        std::string comment, icon;
        // The priority only rises: it is the highest magicPriority among the formats that have
        // magic, and never less than 50. A lone Korvane format, for example, gives 80.
        int priority = 50;
        std::vector<std::string> magic, globs;
        for (const Format& f : formats()) {
            if (!f.canRead || f.mimeType != type)
                continue;
            if (comment.empty())
                comment = f.mimeComment.empty() ? f.name : f.mimeComment;
            if (icon.empty())
                icon = f.mimeIcon;
            if (!f.magic.empty())
                priority = std::max(priority, f.magicPriority);
            for (const std::string& m : f.magic)
                addOnce(magic, m);
            // A format with a recogniser adds no glob, so an extension that unrelated files share,
            // such as .log, is never claimed.
            if (!f.recognise)
                for (const std::string& e : f.extensions)
                    addOnce(globs, "*." + e);
        }
        xml += "  <mime-type type=\"" + xmlEscape(type) + "\">\n";
        xml += "    <comment>" + xmlEscape(comment) + "</comment>\n";
        xml += "    <sub-class-of type=\"text/plain\"/>\n";
        if (!icon.empty())
            xml += "    <icon name=\"" + xmlEscape(icon) + "\"/>\n";
        if (!magic.empty()) {
            // Each magic string is matched as plain text at the very start of the file.
            xml += "    <magic priority=\"" + std::to_string(priority) + "\">\n";
            for (const std::string& m : magic)
                xml +=
                    "      <match type=\"string\" offset=\"0\" value=\"" + xmlEscape(m) + "\"/>\n";
            xml += "    </magic>\n";
        }
        for (const std::string& g : globs)
            xml += "    <glob pattern=\"" + xmlEscape(g) + "\"/>\n";
        xml += "  </mime-type>\n";
    }
    xml += "</mime-info>\n";
    return xml;
}

namespace {

// Text for a roff text line: backslashes escaped, and a line that would begin with a control
// character made plain.
std::string roff(const std::string& s) {
    // Each backslash becomes \e, roff's printable backslash, so a name containing one is not read
    // as an escape.
    std::string out;
    for (char c : s)
        out += c == '\\' ? std::string("\\e") : std::string(1, c);
    // A line starting with '.' or '\'' would be taken as a roff request. The zero-width \& in
    // front makes it text.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out = "\\&" + out;
    return out;
}

} // namespace

std::string manualFormats() {
    std::string text;
    for (const Format& f : formats()) {
        text += ".TP\n";
        // One extension is set in italics. Several use .IR, which alternates italic and roman:
        // {"sdf", "mol"} gives .IR .sdf ", " .mol, that is the extensions in italics separated by
        // a roman comma.
        if (f.extensions.size() == 1) {
            text += ".I ." + f.extensions[0] + "\n";
        } else {
            text += ".IR";
            for (size_t i = 0; i < f.extensions.size(); ++i)
                text += (i == 0 ? " ." : " \", \" .") + f.extensions[i];
            text += "\n";
        }
        // Both read and write give "read and written", read alone gives "read", and any other case
        // gives "written".
        const std::string modes = f.canRead && f.canWrite ? "read and written"
                                  : f.canRead             ? "read"
                                                          : "written";
        text += roff((f.manual.empty() ? f.name : f.manual) + ": " + modes + ".") + "\n";
    }
    return text;
}

} // namespace KV::IO
