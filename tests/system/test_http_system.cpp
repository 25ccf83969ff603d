// The HTTP cache against a real server on loopback: a first body arrives without blocking the caller,
// later bodies replace it after the cache's age, credentials work, and text commands fetch through it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "common/clock.h"
#include "common/http_cache.h"
#include "video/text_expand.h"

namespace {

#define REQUIRE_HTTP()                                     \
  const char* base = std::getenv("TAVRIK_HTTP_URL");       \
  const char* dir = std::getenv("TAVRIK_HTTP_DIR");        \
  if (!base || !dir) GTEST_SKIP() << "needs the test services (tests/harness/with_services.sh)"

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(HttpSystem, CacheNeverBlocksAndRefreshes) {
  REQUIRE_HTTP();
  write(std::string(dir) + "/score.json", "{\"home\": 1}");
  HttpCache cache(300);
  const std::string url = std::string(base) + "/score.json";
  const int64_t start = monotonic_ms();
  EXPECT_EQ(cache.Get(url), "");  // nothing yet, and no wait
  EXPECT_LT(monotonic_ms() - start, 50);
  EXPECT_EQ(cache.GetWait(url, 3000), "{\"home\": 1}");

  write(std::string(dir) + "/score.json", "{\"home\": 2}");
  EXPECT_EQ(cache.Get(url), "{\"home\": 1}");  // still fresh: the cached body
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  cache.Get(url);  // stale: a new fetch starts, the old body is served meanwhile
  std::string body;
  for (int i = 0; i < 100 && body != "{\"home\": 2}"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    body = cache.Get(url);
  }
  EXPECT_EQ(body, "{\"home\": 2}");
}

TEST(HttpSystem, CredentialsAndMissingPages) {
  REQUIRE_HTTP();
  std::system(("mkdir -p '" + std::string(dir) + "/private'").c_str());
  write(std::string(dir) + "/private/secret.txt", "hidden");
  std::string body, error;
  EXPECT_FALSE(HttpCache::Fetch(std::string(base) + "/private/secret.txt", "", "", 5, body, error));
  EXPECT_EQ(error, "HTTP status 401");
  EXPECT_TRUE(HttpCache::Fetch(std::string(base) + "/private/secret.txt", "me", "pw", 5, body, error)) << error;
  EXPECT_EQ(body, "hidden");
  EXPECT_FALSE(HttpCache::Fetch(std::string(base) + "/nothing.txt", "", "", 5, body, error));
  EXPECT_FALSE(HttpCache::Fetch("http://127.0.0.1:1/", "", "", 2, body, error));  // nobody listens
  EXPECT_EQ(mask_credentials("http://me:pw@host/x and ftp://a@b/c"), "http://***@host/x and ftp://***@b/c");
}

TEST(HttpSystem, TextCommandsFetchThroughTheCache) {
  REQUIRE_HTTP();
  write(std::string(dir) + "/team.json", "{\"game\": {\"team\": \"Blues\", \"score\": 2.5}}");
  ExpandContext c = ExpandContext::Now();
  HttpCache cache;
  c.fetch = [&cache](const std::string& url, const std::string& user, const std::string& password) {
    return cache.GetWait(url, 3000, user, password);
  };
  EXPECT_EQ(expand_text("[curl=json=game|team:" + std::string(base) + "/team.json] scored "
                        "[curl=json=game|score:" + std::string(base) + "/team.json]", c).text,
            "Blues scored 2.5");
}

}  // namespace
