#include "platform/system/X11ServiceThread.h"

#include <pthread.h>

#include "platform/foundation/Log.h"

namespace platform {

std::unique_ptr<X11ServiceThread> X11ServiceThread::start(const std::string& displayName, std::string name) {
  auto opened = X11Connection::open(displayName);
  if (!opened) {
    Logger("dk.brenvald.kivo", "x11").log(LogLevel::error, name + ": " + opened.error().message);
    return nullptr;
  }
  std::unique_ptr<X11ServiceThread> service(new X11ServiceThread());
  service->name_ = std::move(name);
  service->connection_ = std::move(*opened);
  // The program's own connection ends it when the server goes; this one only says so and
  // stops serving, so the loss is told once, by the main connection.
  service->connection_->setConnectionLostHandler([label = service->name_](const std::string& reason) {
    Logger("dk.brenvald.kivo", "x11").log(LogLevel::error, label + " lost the X server: " + reason);
  });
  std::promise<void> running;
  auto ready = running.get_future();
  X11ServiceThread* self = service.get();
  service->thread_ = std::thread([self, &running] {
    pthread_setname_np(pthread_self(), self->name_.substr(0, 15).c_str());
    self->connection_->attach(self->loop_);
    self->loop_.post([&running] { running.set_value(); });
    self->loop_.run();
    self->connection_->detach();
  });
  ready.wait();
  return service;
}

X11ServiceThread::~X11ServiceThread() {
  loop_.stop();
  if (thread_.joinable()) thread_.join();
  connection_.reset();
}

}  // namespace platform
