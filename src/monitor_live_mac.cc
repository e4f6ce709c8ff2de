// Live monitoring: start, stop, listeners and timers on the private queue.
#include "monitor_mac.h"

MacAudioMonitor::~MacAudioMonitor() { Stop(); }

bool MacAudioMonitor::Start(std::function<void(std::vector<ProcessAudioActivity>)>) { return false; }

void MacAudioMonitor::Stop() {}
