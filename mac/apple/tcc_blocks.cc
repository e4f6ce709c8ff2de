// The consent service's request entry point, called with a block for the C++
// completion. The block shares ownership of a copy of the completion: the
// service copies the block to answer later, and the completion is destroyed
// when the service releases its last copy, answered or not.
#include <apple/tcc_entry_points.h>

#include <memory>

namespace {

typedef void (^TCCAccessRequestBlock)(Boolean granted);
typedef void (*TCCAccessRequestWithBlock)(CFStringRef service, CFDictionaryRef options,
                                          TCCAccessRequestBlock completion);

}  // namespace

void CallTCCAccessRequest(TCCAccessRequestFunction request, CFStringRef service, CFDictionaryRef options,
                          const TCCAccessRequestCompletion& completion) {
  const auto entryPoint = reinterpret_cast<TCCAccessRequestWithBlock>(const_cast<TCCAccessRequestEntryPoint*>(request));
  const auto callable = std::make_shared<const TCCAccessRequestCompletion>(completion);
  TCCAccessRequestBlock block = ^(Boolean granted) {
    (*callable)(granted);
  };
  entryPoint(service, options, block);
}
