// The boundary between Objective-C and the system's C++, which is built
// without exceptions: nothing Objective-C may unwind past it. A message that
// raises answers as a message to nil would (0, nil, NO), which every caller
// already takes as "nothing there" or "not done".
#pragma once

#ifndef __OBJC__
#error "objc_boundary.h is for the Objective-C++ sources"
#endif

template <typename Result, typename Message>
Result AnswerOrNil(Message message) {
  @try {
    return message();
  } @catch (...) {
    return Result();
  }
}

template <typename Message>
void SendIgnoringRaise(Message message) {
  @try {
    message();
  } @catch (...) {
  }
}
