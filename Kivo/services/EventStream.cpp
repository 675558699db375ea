/*
 * Turns the platform's file events into Change records and ties a platform stream's running time
 * to one object's life. The handler made in create passes each batch through changes, and the
 * stream is wrapped only once started, so the destructor has a started stream to stop.
 */
#include "Kivo/services/EventStream.h"

namespace kivo {

std::vector<EventStream::Change> EventStream::changes(const std::vector<platform::FileSystemEvent>& events) {
  namespace F = platform::FileSystemEventFlags;
  std::vector<Change> out;
  out.reserve(events.size());
  for (const platform::FileSystemEvent& e : events) {
    // Comparing under both bits means an event marked as file and directory at once counts as no
    // file.
    bool isFile = (e.flags & (F::itemIsFile | F::itemIsDir)) == F::itemIsFile;
    out.push_back({e.path, isFile, isFile && (e.flags & (F::itemClosedAfterWriting | F::itemRenamed)) != 0});
  }
  return out;
}

std::unique_ptr<EventStream> EventStream::create(std::vector<std::string> paths, double latencySeconds, Queue queue,
                                                 Handler onChanges, platform::RunLoop& loop, Options options) {
  namespace F = platform::FileSystemEventFlags;
  // The cast keeps fractions of a second: 0.25 becomes 250,000,000 ns.
  auto stream = platform::FileSystemEventStream::create(
      std::move(paths), std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(latencySeconds)),
      F::noDefer | F::fileEvents, loop,
      [onChanges = std::move(onChanges)](std::vector<platform::FileSystemEvent> events) {
        // Every batch is passed on whole, an empty one included; nothing is merged or filtered.
        onChanges(changes(events));
      },
      std::move(options));
  if (!stream) return nullptr;
  // The queue is set before the start, so that no batch can arrive without one.
  stream->setQueue(std::move(queue));
  stream->start();
  return std::unique_ptr<EventStream>(new EventStream(std::move(stream)));
}

EventStream::~EventStream() {
  stream_->stop();
  stream_->invalidate();
}

}  // namespace kivo
