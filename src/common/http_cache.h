// HTTP fetches that never block the caller: a worker thread fetches, a cache per request keeps the
// last body for at least a second, and the caller always gets the newest body it has.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class HttpCache {
 public:
  explicit HttpCache(int64_t max_age_ms = 1000, long timeout_s = 10);
  ~HttpCache();
  HttpCache(const HttpCache&) = delete;
  HttpCache& operator=(const HttpCache&) = delete;

  // The last body fetched for this request (empty until the first fetch ended); schedules a new fetch
  // when the body is older than the maximum age. `user`/`password` may be empty (then ~/.netrc is
  // consulted). Never blocks on the network.
  std::string Get(const std::string& url, const std::string& user = "", const std::string& password = "");
  // Like Get, but waits up to `wait_ms` for a first body (tests, previews).
  std::string GetWait(const std::string& url, int wait_ms, const std::string& user = "",
                      const std::string& password = "");
  // Fetches at once on the calling thread (the worker uses it; so can code that is allowed to wait).
  static bool Fetch(const std::string& url, const std::string& user, const std::string& password,
                    long timeout_s, std::string& body, std::string& error);

 private:
  struct Entry {
    std::string url, user, password;
    std::string body;
    int64_t fetched_ms = -1;  // when the last fetch ended; -1 never
    bool pending = false;
    bool has_body = false;
  };
  void Run();
  static std::string Key(const std::string& url, const std::string& user, const std::string& password);

  const int64_t max_age_ms_;
  const long timeout_s_;
  std::mutex mutex_;                 // protects entries_ and stop_
  std::condition_variable wake_;     // new work or stop
  std::condition_variable fetched_;  // a fetch ended
  std::map<std::string, Entry> entries_;
  bool stop_ = false;
  std::thread worker_;
};

// The program's cache for text and path commands.
HttpCache& http_cache();

// A URL with any "user:password@" part replaced by "***@", for labels and logs.
std::string mask_credentials(const std::string& text);
