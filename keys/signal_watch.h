// The signal handlers of one run: installed when the run starts, the
// previous handling put back when the run is over, however it ended.
#pragma once

#include "host/host.h"

namespace calshift {

class SignalWatch {
 public:
  // From here on SIGINT, SIGTERM and SIGHUP reach `sink`. `host` and `sink`
  // must outlive the watch.
  SignalWatch(ConsoleHost& host, SignalSink& sink) : host_(host) { host_.WatchSignals(&sink); }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
  ~SignalWatch() { Stop(); }

  // Puts the previous handling back; later calls do nothing.
  void Stop() {
    if (!watching_) return;
    watching_ = false;
    host_.StopWatchingSignals();
  }

 private:
  ConsoleHost& host_;
  bool watching_ = true;
};

}  // namespace calshift
