#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/system/FileSystemEvents.h"

namespace kivo {

// Kivo's owner of one file-system event stream: it watches folder paths from the moment it is
// made, hands batches of changes to its owner's handler on the owner's queue, and stops the
// stream when it is released. It carries no policy: owners decide what a change means.
class EventStream final {
 public:
  struct Change {
    std::string path;
    bool isFile = false;
    // A file whose writer closed it, or one renamed to this path: one a reader may take whole.
    // A file written in place is reported from its creation on, empty or half written first.
    bool completesFile = false;
    friend bool operator==(const Change&, const Change&) = default;
  };
  using Handler = std::function<void(std::vector<Change>)>;
  using Queue = platform::FileSystemEventStream::Queue;
  using Options = platform::FileSystemEventStream::Options;

  // None when the system refuses the stream. The stream reads its events on `loop` (the owner's
  // thread; the main queue by default) and calls `onChanges` through `queue`. `options` say which
  // folders of the trees are worth watching and where the stream logs what it cannot watch.
  static std::unique_ptr<EventStream> create(std::vector<std::string> paths, double latencySeconds, Queue queue,
                                             Handler onChanges, platform::RunLoop& loop = platform::mainQueue(),
                                             Options options = {});
  // Stops, invalidates and releases the stream, in that order; the handler goes with it.
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // A file exactly when the item-is-file bit is set and the item-is-directory bit is clear;
  // it is complete when it was closed after writing or renamed.
  static std::vector<Change> changes(const std::vector<platform::FileSystemEvent>& events);

 private:
  explicit EventStream(std::unique_ptr<platform::FileSystemEventStream> stream) : stream_(std::move(stream)) {}
  std::unique_ptr<platform::FileSystemEventStream> stream_;
};

}  // namespace kivo
