// Readers take memory in proportion to the molecule they read, not to the file: a small molecule
// followed by millions of empty lines (made as they are read, never stored) reads with a few
// megabytes, and the records after them are still counted.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <new>
#include <streambuf>
#include <string>

#include <malloc.h>

#include <gtest/gtest.h>

#include "chem_support.h"
#include "io/Registry.h"

namespace {

// The heap in use and its peak, over every allocation of the process through operator new.
std::atomic<size_t> heapNow{0}, heapPeak{0};

void* counted(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const size_t now = heapNow += malloc_usable_size(p);
    size_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void uncounted(void* p) {
    if (p) {
        heapNow -= malloc_usable_size(p);
        std::free(p);
    }
}

} // namespace

void* operator new(size_t size) {
    return counted(size);
}
void* operator new[](size_t size) {
    return counted(size);
}
void operator delete(void* p) noexcept {
    uncounted(p);
}
void operator delete[](void* p) noexcept {
    uncounted(p);
}
void operator delete(void* p, size_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, size_t) noexcept {
    uncounted(p);
}

namespace {

// `head`, `newlines` line ends and `tail`, made as they are read; positions can be sought, as in
// a file.
class GeneratedText : public std::streambuf {
  public:
    GeneratedText(std::string head, size_t newlines, std::string tail)
        : head_(std::move(head)), tail_(std::move(tail)), newlines_(newlines),
          size_(head_.size() + newlines + tail_.size()) {
        std::memset(blank_, '\n', sizeof blank_);
        position(0);
    }
    bool readToTheEnd() const { return reachedEnd_; }

  protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        return position(offset_ + size_t(egptr() - eback())) ? traits_type::to_int_type(*gptr())
                                                             : traits_type::eof();
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        const off_type here = off_type(offset_ + size_t(gptr() - eback()));
        const off_type base = dir == std::ios_base::beg   ? 0
                              : dir == std::ios_base::cur ? here
                                                          : off_type(size_);
        return seekpos(pos_type(base + off), std::ios_base::in);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
        if (off_type(pos) < 0 || size_t(off_type(pos)) > size_)
            return pos_type(off_type(-1));
        position(size_t(off_type(pos)));
        return pos;
    }

  private:
    // Makes the bytes from `at` on the get area; false at the end.
    bool position(size_t at) {
        offset_ = at;
        char* begin;
        size_t n;
        if (at < head_.size()) {
            begin = head_.data() + at;
            n = head_.size() - at;
        } else if (at < head_.size() + newlines_) {
            begin = blank_;
            n = std::min(sizeof blank_, head_.size() + newlines_ - at);
        } else {
            begin = tail_.data() + (at - head_.size() - newlines_);
            n = size_ - at;
        }
        setg(begin, begin, begin + n);
        if (n == 0)
            reachedEnd_ = true;
        return n > 0;
    }

    std::string head_, tail_;
    size_t newlines_, size_;
    char blank_[1 << 16];
    size_t offset_ = 0;
    bool reachedEnd_ = false;
};

constexpr size_t NEWLINES = 50'000'000;
// The old way (the file in memory and a table of its lines) took more than 16 bytes a line.
constexpr size_t BOUND = size_t(16) << 20;

TEST(FormatsStreaming, WhatFollowsTheMoleculeCostsNoMemory) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    const std::string water = "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n";
    const std::string mol = "water\n  test\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                            "    0.0000    0.0000    0.1173 O   0  0  0  0  0  0\n"
                            "    0.0000    0.7572   -0.4692 H   0  0  0  0  0  0\n"
                            "    0.0000   -0.7572   -0.4692 H   0  0  0  0  0  0\n"
                            "  1  2  1  0\n  1  3  1  0\nM  END\n$$$$\n";
    const std::string atoms =
        "HETATM    1  O   HOH A   1       0.000   0.000   0.117  1.00  0.00           O\n"
        "HETATM    2  H1  HOH A   1       0.000   0.757  -0.469  1.00  0.00           H\n"
        "HETATM    3  H2  HOH A   1       0.000  -0.757  -0.469  1.00  0.00           H\n";
    struct Case {
        const char* format;
        std::string head, tail;
        const char* note; // "" for none
    } cases[] = {
        {"xyz", water, water, "1 further frame was skipped"},
        {"sdf", mol, mol, "1 further record was skipped"},
        {"mol", mol, "", ""},
        {"pdb", "MODEL        1\n" + atoms + "ENDMDL\n",
         "MODEL        2\n" + atoms.substr(0, atoms.find('\n') + 1) + "ENDMDL\n",
         "1 further model was skipped"},
        {"pdb", atoms, "", ""},
        {"smi", "O water\n", "CC ethane\n", "1 further record was skipped"},
        {"kv", "Korvane\nFileFormatVersion 1\n\nAtom O 0 0 0.1173\nAtom H 0 0.7572 -0.4692\n", "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        GeneratedText text(c.head, NEWLINES, c.tail);
        std::istream in(&text);
        const size_t before = heapNow.load();
        heapPeak = before;
        const KV::IO::ReadResult r =
            KV::IO::readMolecule(in, *KV::IO::formatById(c.format), *model);
        const size_t peak = heapPeak.load() - before;
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_GE(r.fragment.first.size(), 2u);
        EXPECT_LT(peak, BOUND) << "bytes taken at the peak of the read";
        if (*c.note) {
            EXPECT_TRUE(text.readToTheEnd());
            EXPECT_NE(r.notesText().find(c.note), std::string::npos) << r.notesText();
        }
    }
}

// A line too long to belong to any molecule is refused when it would have to be kept, and passed
// over cheaply when it only has to be counted.
TEST(FormatsStreaming, EndlessLinesAreRefusedOrPassedOver) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    const std::string huge(size_t(40) << 20, 'C');
    {
        std::istringstream in("3\n" + huge + "\n");
        const KV::IO::ReadResult r = KV::IO::readMolecule(in, *KV::IO::formatById("xyz"), *model);
        EXPECT_EQ(r.status, KV::FileStatus::Invalid);
        EXPECT_NE(r.error.find("line 2 is too long"), std::string::npos) << r.error;
    }
    {
        std::istringstream in("O water\n" + huge + "\n");
        const KV::IO::ReadResult r = KV::IO::readMolecule(in, *KV::IO::formatById("smi"), *model);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_NE(r.notesText().find("1 further record was skipped"), std::string::npos);
    }
}

} // namespace
