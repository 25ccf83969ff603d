// The HTTP cache and its worker; libcurl does the transfers.
#include "common/http_cache.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>

#include "common/clock.h"

namespace {

// Returning less than size * count makes libcurl abort the transfer with a write error, so Fetch
// fails. The check comes before the append, so the body never exceeds 16 MB.
size_t append_body(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  // A runaway response must not exhaust memory: 16 MB is far more than any text command needs.
  if (body->size() + size * count > 16u * 1024 * 1024) return 0;
  body->append(data, size * count);
  return size * count;
}

// The function-local static in Fetch initialises libcurl on the first Fetch and cleans up at exit.
struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};

}  // namespace

HttpCache& http_cache() {
  static HttpCache cache;
  return cache;
}

std::string mask_credentials(const std::string& text) {
  std::string out = text;
  size_t scheme = out.find("://");
  while (scheme != std::string::npos) {
    const size_t start = scheme + 3;
    const size_t end = out.find_first_of("/ \t\n", start);
    const size_t at = out.rfind('@', end == std::string::npos ? out.size() : end);
    if (at != std::string::npos && at > start) out.replace(start, at - start, "***");
    scheme = out.find("://", start);
  }
  return out;
}

// One blocking transfer on a new handle. Redirects are limited to five and, like the first
// request, to http and https. A status of 400 or above fails and clears the body.
bool HttpCache::Fetch(const std::string& url, const std::string& user, const std::string& password,
                      long timeout_s, std::string& body, std::string& error) {
  static CurlGlobal global;
  CURL* curl = curl_easy_init();
  if (!curl) {
    error = "cannot start a transfer";
    return false;
  }
  body.clear();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout_s);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout_s);
  // No signals are used for timeouts, so the transfer can run on the worker thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (!user.empty() || !password.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
  }
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (result != CURLE_OK) {
    error = curl_easy_strerror(result);
    return false;
  }
  if (status >= 400) {
    error = "HTTP status " + std::to_string(status);
    body.clear();
    return false;
  }
  return true;
}

HttpCache::HttpCache(int64_t max_age_ms, long timeout_s) : max_age_ms_(max_age_ms), timeout_s_(timeout_s) {}

// The worker checks `stop_` after each transfer, so the join waits for at most one transfer in
// progress, bounded by the timeout.
HttpCache::~HttpCache() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

// The credentials are part of the key, so one URL fetched with different credentials is cached
// separately.
std::string HttpCache::Key(const std::string& url, const std::string& user, const std::string& password) {
  return url + '\n' + user + '\n' + password;
}

// Returns the cached body at once, empty before the first fetch. A fetch is queued when the entry
// was never fetched or is older than the maximum age; `pending` keeps repeated calls from queuing
// it twice. The worker starts on first need.
std::string HttpCache::Get(const std::string& url, const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> lock(mutex_);
  Entry& e = entries_[Key(url, user, password)];
  if (e.url.empty()) {
    e.url = url;
    e.user = user;
    e.password = password;
  }
  const int64_t now = monotonic_ms();
  if (!e.pending && (e.fetched_ms < 0 || now - e.fetched_ms >= max_age_ms_)) {
    e.pending = true;
    if (!worker_.joinable()) worker_ = std::thread(&HttpCache::Run, this);
    wake_.notify_one();
  }
  return e.body;
}

// Waits only until the first fetch completes. An entry fetched earlier returns at once, even while
// a refresh is pending.
std::string HttpCache::GetWait(const std::string& url, int wait_ms, const std::string& user,
                               const std::string& password) {
  Get(url, user, password);
  std::unique_lock<std::mutex> lock(mutex_);
  const std::string key = Key(url, user, password);
  fetched_.wait_for(lock, std::chrono::milliseconds(wait_ms),
                    [&] { return entries_[key].fetched_ms >= 0 || stop_; });
  return entries_[key].body;
}

// Fetches one pending entry per round with the lock released during the transfer.
void HttpCache::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] {
      if (stop_) return true;
      for (auto& [key, e] : entries_)
        if (e.pending) return true;
      return false;
    });
    if (stop_) return;
    for (auto& [key, e] : entries_) {
      if (!e.pending) continue;
      const std::string url = e.url, user = e.user, password = e.password;
      lock.unlock();
      std::string body, error;
      const bool ok = Fetch(url, user, password, timeout_s_, body, error);
      if (!ok) std::fprintf(stderr, "Error: Cannot fetch %s: %s\n", mask_credentials(url).c_str(), error.c_str());
      lock.lock();
      if (stop_) return;
      Entry& done = entries_[key];
      if (ok) done.body = body;
      // A failed fetch still sets the time and keeps the old body, so waiters wake and a retry
      // waits for the maximum age.
      done.fetched_ms = monotonic_ms();
      done.pending = false;
      fetched_.notify_all();
      break;  // the map may have changed while unlocked: look again from the start
    }
  }
}
