#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Kivo/app/CurrencyFetch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using CurrencyFetch::Clock;

// Holds two rates and the date the first test reads back; the failure cases reuse it to show that
// a readable body isn't enough when the status is wrong.
const std::string feed =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gesmes:Envelope xmlns:gesmes=\"http://www.gesmes.org/xml/2002-08-01\" "
    "xmlns=\"http://www.ecb.int/vocabulary/2002-08-01/eurofxref\">"
    "<gesmes:subject>Reference rates</gesmes:subject><Cube><Cube time=\"2024-01-15\">"
    "<Cube currency=\"USD\" rate=\"1.0945\"/><Cube currency=\"DKK\" rate=\"7.4576\"/></Cube></Cube>"
    "</gesmes:Envelope>";

// A one-answer-per-connection HTTP server on 127.0.0.1, on a port the kernel picks.
class LocalHttpServer {
 public:
  // The zeroed address leaves the port at 0, which makes bind pick a free one. The socket is
  // already listening before the thread starts, so a client can connect as soon as the constructor
  // returns.
  LocalHttpServer(int status, std::string body) : status_(status), body_(std::move(body)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 8), 0);
    // getsockname overwrites the address with the port really bound, in network byte order, hence
    // ntohs.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting the listener down makes the blocked accept fail, which ends serve. Joining before
  // that would wait forever, and destroying the thread unjoined would terminate the program.
  ~LocalHttpServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/eurofxref-daily.xml"; }
  int requests() const { return requests_; }

 private:
  // Handles one connection at a time until accept fails. The headers may arrive split over several
  // reads, so the text is gathered until the blank line that ends them; a client that closes early
  // ends the reading too.
  void serve() {
    for (;;) {
      int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      char buffer[4096];
      std::string request;
      while (request.find("\r\n\r\n") == std::string::npos) {
        auto n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      // Counted before the answer is written, so a client that has its answer also finds its
      // request in the count.
      ++requests_;
      std::string answer = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: text/xml\r\nContent-Length: " +
                           std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
      (void)!::write(connection, answer.data(), answer.size());
      ::close(connection);
    }
  }
  int status_;
  std::string body_;
  int listener_ = -1;
  int port_ = 0;
  // Atomic because the server thread adds to it while the test thread reads it.
  std::atomic<int> requests_ = 0;
  std::thread thread_;
};

// What the child job prints for a server's answer, and whether it succeeded.
std::pair<bool, std::string> childJob(const std::string& url) {
  // printRates writes to a C stream, so a temporary file catches the text. It must be rewound
  // before it is read, and closing it deletes it.
  std::FILE* out = std::tmpfile();
  bool printed = CurrencyFetch::printRates({.url = url}, out);
  std::fflush(out);
  std::rewind(out);
  std::string text;
  // c is an int so that EOF stays distinct from every byte value.
  for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(out);
  return {printed, text};
}

TEST(CurrencyFetchTests, TheChildPrintsRatesOnlyForAReadableFeedWithStatus200) {
  LocalHttpServer good(200, feed);
  auto [printed, text] = childJob(good.url());
  ASSERT_TRUE(printed);
  auto rates = CurrencyRates::fromJSON(text);
  ASSERT_TRUE(rates);
  EXPECT_EQ(rates->date, "2024-01-15");
  EXPECT_EQ(rates->perEuro.at("DKK"), 7.4576);

  struct Case {
    int status;
    std::string body;
  };
  // The right feed under an error status and a wrong or empty body under 200 must both fail, so
  // neither check can stand in for the other.
  for (const auto& c : std::vector<Case>{{404, feed}, {500, feed}, {200, "<html>not the feed</html>"}, {200, ""}}) {
    LocalHttpServer server(c.status, c.body);
    auto [failed, nothing] = childJob(server.url());
    EXPECT_FALSE(failed) << c.status;
    EXPECT_TRUE(nothing.empty()) << c.status;
    // Exactly one request shows that a bad answer isn't asked for again.
    EXPECT_EQ(server.requests(), 1);
  }
  // Nothing listening, and a scheme other than the web's.
  int closedPort;
  {
    LocalHttpServer gone(200, feed);
    closedPort = std::stoi(gone.url().substr(17));
  }
  EXPECT_FALSE(childJob("http://127.0.0.1:" + std::to_string(closedPort) + "/").first);
  EXPECT_FALSE(childJob("file:///etc/hostname").first);
}

// Gives each test its own cache path, a log sink in memory and a fixed present. The process id
// keeps parallel test programs apart and the counter keeps tests in one program apart. The folder
// is only named, not created, so a test starts without a cache.
class CurrencyCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    folder_ = std::filesystem::temp_directory_path() /
              ("kivo-rates-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(folder_);
    cache_ = folder_ / "dk.brenvald.kivo" / "currency-rates.json";
    platform::setLogSink(log_);
  }
  void TearDown() override {
    platform::setLogSink(nullptr);
    std::filesystem::remove_all(folder_);
  }

  // A child that answers with `ending`, counting its runs.
  CurrencyFetch::ChildRunner child(std::optional<ChildProcess::Ending> ending) {
    return [this, ending] {
      ++runs_;
      return ending;
    };
  }
  // The rates must be convertible to JSON, since the optional is dereferenced unchecked. The 12.04
  // ms appear in the log line as 12.0.
  static ChildProcess::Ending printed(const CurrencyRates& rates) {
    return {.output = *rates.jsonData(), .milliseconds = 12.04, .reason = ChildProcess::Ending::Reason::exit, .status = 0};
  }
  // The stream is a temporary that closes at the end of its statement, so the text is on file
  // before the time is set; a later write would move the time again.
  void writeCache(const std::string& text, Clock::time_point modified) {
    std::filesystem::create_directories(cache_.parent_path());
    std::ofstream(cache_) << text;
    std::filesystem::last_write_time(cache_, std::chrono::file_clock::from_sys(modified));
  }

  std::filesystem::path folder_, cache_;
  std::shared_ptr<platform::MemoryLogSink> log_ = std::make_shared<platform::MemoryLogSink>();
  int runs_ = 0;
  // The two sets differ in date and in the USD rate, so comparing them tells whether an answer
  // came from the cache or from the child.
  CurrencyRates cached_ = *CurrencyRates::validated("2024-01-14", {{"EUR", 1}, {"USD", 1.09}});
  CurrencyRates fresh_ = *CurrencyRates::validated("2024-01-15", {{"EUR", 1}, {"USD", 1.1}});
  Clock::time_point now_ = Clock::time_point(std::chrono::seconds(1'705'320'000));
};

TEST_F(CurrencyCacheTest, AFreshCacheAnswersWithoutAChildAndAStaleOneIsFetchedAndSaved) {
  // Saving into a missing Application Support folder makes the folder first.
  CurrencyFetch::saveCache(cached_, cache_);
  std::filesystem::last_write_time(cache_, std::chrono::file_clock::from_sys(now_ - 23h));
  auto young = CurrencyFetch::outcome(cache_, now_, false, child(printed(fresh_)));
  EXPECT_EQ(runs_, 0);
  EXPECT_EQ(young.rates, cached_);
  // The next check counts from the file's time, not from now: saved 23 hours ago plus 24 hours is
  // one hour ahead.
  EXPECT_EQ(young.nextCheck, now_ + 1h);

  // Forced, 25 hours old, or dated in the future: a child runs and its rates replace the cache.
  for (auto [modified, force] : std::vector<std::pair<Clock::time_point, bool>>{
           {now_ - 1h, true}, {now_ - 25h, false}, {now_ + 2h, false}}) {
    // Written anew each round, because the round before replaced the cache with the fresh rates.
    writeCache(*cached_.jsonData(), modified);
    runs_ = 0;
    auto fetched = CurrencyFetch::outcome(cache_, now_, force, child(printed(fresh_)));
    EXPECT_EQ(runs_, 1);
    EXPECT_EQ(fetched.rates, fresh_);
    EXPECT_EQ(fetched.nextCheck, now_ + 24h);
    EXPECT_EQ(CurrencyFetch::loadCache(cache_).rates, fresh_);
  }
  EXPECT_EQ(log_->messages("currency").back(), "Kurserne for 2024-01-15 hentet på 12.0 ms");
}

// A save that fails says which error it met by its domain and code, and keeps the rates stored.
TEST_F(CurrencyCacheTest, AFailedSaveLogsTheErrorsDomainAndCode) {
  // Passes calls on to the real file manager unless an error code is set. Only opens that may
  // create a file are refused, so plain reading still works.
  struct Refusing final : platform::SystemFileManager {
    int makeCode = 0, openCode = 0;
    platform::FileResult<void> makeDirectory(const std::filesystem::path& path, unsigned mode) override {
      if (makeCode) return std::unexpected(platform::FileFailure{makeCode, "mkdir", path});
      return SystemFileManager::makeDirectory(path, mode);
    }
    platform::FileResult<int> open(const std::filesystem::path& path, int flags, unsigned mode) override {
      if (openCode && (flags & O_CREAT)) return std::unexpected(platform::FileFailure{openCode, "open", path});
      return SystemFileManager::open(path, flags, mode);
    }
  };
  Refusing files;
  files.makeCode = EACCES;
  CurrencyFetch::saveCache(cached_, cache_, files);
  // EACCES is 13, and ENOSPC below is 28.
  EXPECT_EQ(log_->messages("currency"), std::vector<std::string>{"Kurserne kunne ikke gemmes: NSPOSIXErrorDomain 13"});
  EXPECT_FALSE(std::filesystem::exists(cache_));

  // A normal save comes first, so the failing one has earlier rates it could damage.
  files.makeCode = 0;
  CurrencyFetch::saveCache(cached_, cache_, files);
  files.openCode = ENOSPC;
  log_->clear();
  CurrencyFetch::saveCache(fresh_, cache_, files);
  EXPECT_EQ(log_->messages("currency"), std::vector<std::string>{"Kurserne kunne ikke gemmes: NSPOSIXErrorDomain 28"});
  EXPECT_EQ(CurrencyFetch::loadCache(cache_).rates, cached_) << "the rates saved before stay";
}

TEST_F(CurrencyCacheTest, AFailedFetchKeepsTheCachedRatesAndTriesAgainInAnHour) {
  using Reason = ChildProcess::Ending::Reason;
  struct Case {
    std::optional<ChildProcess::Ending> ending;
    std::optional<std::string> line;
  };
  // No expected line means the log must stay empty. 80.25 is exact in binary, and the tie rounds
  // to the even digit, giving 80.2. The last case exits with 0 but prints cut-off JSON, so status
  // alone doesn't make a success.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt},  // the start failed, and said so itself
      {ChildProcess::Ending{"", 80.25, Reason::exit, 1}, "Underprocessen gav ingen kurser efter 80.2 ms, status 1"},
      {ChildProcess::Ending{"", 20000, Reason::uncaughtSignal, 15},
       "Underprocessen gav ingen kurser efter 20000.0 ms, status 15"},
      {ChildProcess::Ending{"{\"date\":", 5, Reason::exit, 0}, "Underprocessen gav ingen kurser efter 5.0 ms, status 0"},
  };
  for (const auto& c : cases) {
    // 30 hours is past the one-day limit, so the child is asked.
    writeCache(*cached_.jsonData(), now_ - 30h);
    log_->clear();
    auto kept = CurrencyFetch::outcome(cache_, now_, false, child(c.ending));
    // Rates that are too old are still returned when nothing newer can be had.
    EXPECT_EQ(kept.rates, cached_);
    EXPECT_EQ(kept.nextCheck, now_ + 1h);
    EXPECT_EQ(CurrencyFetch::loadCache(cache_).rates, cached_);
    auto lines = log_->messages("currency");
    EXPECT_EQ(lines.empty() ? std::nullopt : std::optional(lines.back()), c.line);
  }

  // A corrupt cache and a failed fetch: no rates.
  writeCache("not json", now_ - 1h);
  auto none = CurrencyFetch::outcome(cache_, now_, false, child(ChildProcess::Ending{"", 1, Reason::exit, 1}));
  EXPECT_EQ(none.rates, std::nullopt);
  // Had the one-hour-old file been taken as fresh, the next check would be 23 hours ahead; one
  // hour shows the failed fetch decided it.
  EXPECT_EQ(none.nextCheck, now_ + 1h);
}

}  // namespace
}  // namespace kivo
