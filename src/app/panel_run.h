// What a panel gives the main window so that closing the window during a run ends it cleanly:
// every run is asked to stop, the close waits until the controllers have returned, every pool is
// set to 0 workers and joined, and only then are the settings saved and the window closed.
#pragma once

class RunningPanel {
 public:
  virtual ~RunningPanel() = default;
  // Sets the run's stop flag (the controller notices it at its next step). UI thread.
  virtual void RequestStop() = 0;
  // True while the panel's controller is on the stack (inside its message-dispatching wait).
  virtual bool ControllerRunning() const = 0;
  // Sets every pool of the panel to 0 workers and joins them. UI thread, controllers returned.
  virtual void StopPools() = 0;
  // Saves the panel's section into the configuration without writing the file; nothing while
  // the panel has no window.
  virtual void SaveSettings() = 0;
};
