// The built-in tutorial: eight steps that lead a new user through building ethene.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace KV {

class Model;

class Tutorial {
  public:
    explicit Tutorial(std::shared_ptr<Model> model);

    // Moves to the next step when the molecule shows that the current one was done; at most
    // one step per call, nothing while inactive.
    void advance();
    // "[n/8] " followed by the current step's text.
    std::string getText() const;
    // Switching off also goes back to the first step.
    void setActive(bool on);
    bool isActive() const { return active; }
    void reset() { current = 0; }
    int getCurrent() const { return current; }

  private:
    bool conditionHolds() const;

    std::shared_ptr<Model> model;
    std::vector<std::string> steps;
    int current = 0;
    bool active = false;
};

} // namespace KV
