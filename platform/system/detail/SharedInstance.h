#pragma once

#include <memory>
#include <mutex>

namespace platform::detail {

// The process-wide instance of one system area: the one the program's start installed, else a
// simulation made on first use. Installing is done at start-up and by tests between cases, so a
// reference handed out stays valid while nobody replaces the instance.
template <class Interface, class Simulation>
class SharedInstance {
 public:
  Interface& get() {
    std::lock_guard lock(mutex_);
    if (!instance_) instance_ = std::make_shared<Simulation>();
    return *instance_;
  }
  void set(std::shared_ptr<Interface> instance) {
    std::lock_guard lock(mutex_);
    instance_ = std::move(instance);
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<Interface> instance_;
};

}  // namespace platform::detail
