// A private folder for one run of an outside program: made under $TMPDIR (or /tmp), readable by
// the user alone, and removed with everything in it when it goes, unless it is kept.
#pragma once

#include <string>

namespace KV::Calc {

class WorkFolder {
  public:
    // Makes "<tmp>/korvane-<purpose>-XXXXXX"; throws std::runtime_error when it cannot.
    explicit WorkFolder(const std::string& purpose);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::string& path() const { return folder; }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    // Leaves the folder in place when this goes.
    void keep() { kept = true; }
    bool isKept() const { return kept; }

  private:
    std::string folder;
    bool kept = false;
};

} // namespace KV::Calc
