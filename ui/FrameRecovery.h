// The main window's side of crash recovery: after changes, at most every few seconds, the
// molecule is copied under the model's lock and written to the session's recovery file on a
// worker; a save, a load, New or a normal close removes the file. At start-up the recovery file
// of a session that did not end normally is offered back.
#pragma once

#include <string>

#include <wx/event.h>
#include <wx/timer.h>

#include "ui/Recovery.h"

class Frame;

class RecoveryKeeper : public wxEvtHandler {
  public:
    // The shortest time between two writes, and from a change to its write.
    static constexpr int INTERVAL_MS = 2000;

    explicit RecoveryKeeper(Frame& frame,
                            const std::string& directory = Recovery::defaultDirectory());
    ~RecoveryKeeper() override;

    // The document has changed, or has become unchanged (saved, loaded, new, undone to that).
    void changed();
    // Asks about the newest recovery file of a session that did not end normally (Recover, the
    // default, or Discard; a declined one makes way for the next). Recovering brings the molecule
    // back as an unsaved change. True when a molecule was recovered.
    bool offer();
    // A normal end: this session's recovery file goes.
    void closed();

    Recovery& file() { return recovery; }

  private:
    void OnTimer(wxTimerEvent& event);
    // Reads a recovery file; false (and the user is told why) when it cannot be read.
    bool recover(const std::string& orphan);

    Frame& frame;
    Recovery recovery;
    wxTimer timer;
    // Changes since the last write.
    bool dirty = false;
    // This session's file may exist.
    bool written = false;
};
