// The working state of a generated or streamed source that lives beside its `Camera`: reader threads,
// workers and outside objects. A feed never holds the `Camera`; the threads share state with the feed
// only, so a source can be deleted while its threads are still winding down.
#pragma once

class SourceFeed {
 public:
  virtual ~SourceFeed() = default;  // asks its threads to stop without waiting for them
};
