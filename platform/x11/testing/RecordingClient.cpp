/*
 * Runs a helper X client as a child process and keeps a record of what it reports. Commands go
 * down one pipe as lines ("focus", "quit") and reports come back up another. read() collects the
 * bytes, cuts them into lines and passes each to take(), which updates the text, the events and
 * the ready flag. There is no background thread: the record advances only while a caller polls or
 * waits.
 */
#include "platform/x11/testing/RecordingClient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform::testing {

namespace {

using Clock = std::chrono::steady_clock;

std::string unhex(std::string_view digits) {
  // Takes digits and lower-case letters only: "4a" is 4 * 16 + 10 = 74, the letter J. An odd digit
  // at the end is dropped by the loop.
  auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string out;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<char>(value(digits[i]) * 16 + value(digits[i + 1])));
  }
  return out;
}

// Takes back the last character (a whole UTF-8 sequence), as BackSpace does in a text field.
void eraseLastCharacter(std::string& text) {
  if (text.empty()) return;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte: for the two bytes c3 a9
  // it moves from a9 to c3 and erases both.
  std::size_t end = text.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  text.erase(end);
}

}  // namespace

std::expected<std::unique_ptr<RecordingClient>, std::string> RecordingClient::start(const std::string& displayName,
                                                                                  Options options) {
  // Index 0 is the reading end and 1 the writing end. Close-on-exec keeps the parent's ends out of
  // the client; the copies dup2 makes in the child lose that flag and survive.
  int toChild[2];
  int fromChild[2];
  if (::pipe2(toChild, O_CLOEXEC) != 0) return std::unexpected(std::string("no pipe: ") + std::strerror(errno));
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    return std::unexpected(std::string("no pipe: ") + std::strerror(errno));
  }
  // The environment and both pointer arrays are built before the fork, since allocating memory in
  // the child is not async-signal-safe. An inherited DISPLAY is left out so that the one added
  // below is the only one.
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) environment.emplace_back(*e);
  }
  environment.push_back("DISPLAY=" + displayName);
  std::string program = KIVO_RECORDING_CLIENT;
  std::vector<char*> argv{program.data(), const_cast<char*>(displayName.c_str()), nullptr};
  // Points into the strings of environment, which must not change from here until execve.
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on; the client ends with the test.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::dup2(toChild[0], STDIN_FILENO);
    ::dup2(fromChild[1], STDOUT_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  if (pid < 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    return std::unexpected(std::string("cannot start the recording client: ") + std::strerror(errno));
  }
  // From here the object owns the process and both pipe ends, so the early returns below end the
  // client through the destructor.
  std::unique_ptr<RecordingClient> client(new RecordingClient());
  client->pid_ = pid;
  client->input_ = toChild[1];
  client->output_ = fromChild[0];
  auto deadline = Clock::now() + options.startTimeout;
  while (!client->ready_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::unexpected(std::string("the recording client did not take the focus"));
    if (!client->read(left)) return std::unexpected(std::string("the recording client ended before it was ready"));
  }
  return client;
}

// Asks the client to quit and closes its input, gives it two seconds to end, then kills it. The
// waitpid calls also reap it, so no zombie stays behind; ECHILD means it was reaped already.
RecordingClient::~RecordingClient() {
  if (input_ >= 0) {
    (void)!::write(input_, "quit\n", 5);
    ::close(input_);
  }
  if (output_ >= 0) ::close(output_);
  if (pid_ <= 0) return;
  auto deadline = Clock::now() + std::chrono::seconds(2);
  int status = 0;
  while (Clock::now() < deadline) {
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno == ECHILD)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
}

bool RecordingClient::focus(std::chrono::milliseconds timeout) {
  poll();
  // The poll() above takes in any "ready" that arrived earlier, so that it does not count as the
  // answer to this request.
  ready_ = false;
  if (::write(input_, "focus\n", 6) != 6) return false;
  auto deadline = Clock::now() + timeout;
  while (!ready_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !read(left)) return false;
  }
  return true;
}

void RecordingClient::poll() {
  while (read(std::chrono::milliseconds(0))) {
  }
}

// Reads what is there (waiting at most `wait` for the first bytes); false when nothing came or
// the client has gone.
bool RecordingClient::read(std::chrono::milliseconds wait) {
  if (output_ < 0) return false;
  pollfd descriptor{output_, POLLIN, 0};
  if (::poll(&descriptor, 1, static_cast<int>(wait.count())) <= 0) return false;
  char buffer[4096];
  ssize_t got = ::read(output_, buffer, sizeof buffer);
  // End of file or an error closes the pipe for good; output_ at -1 is how waitUntil() tells a
  // client that has gone from a mere timeout.
  if (got <= 0) {
    ::close(output_);
    output_ = -1;
    return false;
  }
  pending_.append(buffer, static_cast<std::size_t>(got));
  // A read may end in the middle of a line. After "text 61\nba" the first line is taken and "ba"
  // waits in pending_ for the rest.
  for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
    take(pending_.substr(0, end));
    pending_.erase(0, end + 1);
  }
  return true;
}

// Text and pastes arrive as hex, so any character, even a line break, fits on one line: "text
// 6869" appends "hi" and records "t:hi". Lines of no known kind are ignored.
void RecordingClient::take(const std::string& line) {
  std::string_view view(line);
  auto rest = [&](std::string_view prefix) { return view.substr(prefix.size()); };
  if (view.starts_with("ready ")) {
    window_ = static_cast<std::uint32_t>(std::stoul(std::string(rest("ready "))));
    ready_ = true;
  } else if (view.starts_with("text ")) {
    std::string characters = unhex(rest("text "));
    text_ += characters;
    events_.push_back("t:" + characters);
  } else if (view == "backspace") {
    eraseLastCharacter(text_);
    events_.push_back("backspace");
  } else if (view.starts_with("paste ")) {
    std::string pasted = unhex(rest("paste "));
    text_ += pasted;
    events_.push_back("paste:" + pasted);
  } else if (view == "paste-failed") {
    events_.push_back("paste-failed");
  } else if (view.starts_with("chord ")) {
    events_.push_back("chord:" + std::string(rest("chord ")));
  }
}

bool RecordingClient::waitForText(const std::string& expected, std::chrono::milliseconds timeout) {
  return waitUntil([&] { return text_ == expected; }, timeout);
}

bool RecordingClient::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // What has already arrived is taken in first, and done is asked before the clock, so a condition
  // that already holds succeeds even with a timeout of zero.
  poll();
  auto deadline = Clock::now() + timeout;
  while (!done()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    if (!read(left) && output_ < 0) return done();
  }
  return true;
}

void RecordingClient::clear() {
  // Takes in reports that have already arrived, so they are forgotten too instead of showing up
  // after the clear.
  poll();
  text_.clear();
  events_.clear();
}

}  // namespace platform::testing
