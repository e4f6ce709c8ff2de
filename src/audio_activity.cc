// What every platform's activity lists share: equality, which drops repeats,
// and their order.
#include <algorithm>

#include "audio_monitor.h"

bool operator==(const ProcessAudioActivity& a, const ProcessAudioActivity& b) {
  return a.processId == b.processId && a.processName == b.processName && a.inputActive == b.inputActive &&
         a.outputActive == b.outputActive;
}

void SortByProcessId(std::vector<ProcessAudioActivity>& list) {
  std::sort(list.begin(), list.end(),
            [](const ProcessAudioActivity& a, const ProcessAudioActivity& b) { return a.processId < b.processId; });
}
