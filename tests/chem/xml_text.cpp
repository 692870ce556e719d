// Text written into XML: the characters XML gives a meaning become entities, the rest is kept.
#include <gtest/gtest.h>

#include "chem/XmlText.h"

using KV::Chem::xmlEscape;

TEST(XmlText, EscapesMarkupCharactersAndKeepsTheRest) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"", ""},
        {"benzene", "benzene"},
        {"a & b", "a &amp; b"},
        {"<molecule>", "&lt;molecule&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"&amp;", "&amp;amp;"},             // already escaped text is escaped again
        {"it's \xc3\xa9", "it's \xc3\xa9"}, // apostrophes and UTF-8 pass through
    };
    for (const Case& c : cases)
        EXPECT_EQ(xmlEscape(c.text), c.escaped) << c.text;
}
