// One classifier shared by many threads at once, each classifying into a
// result of its own: every answer is the one a lone thread gets. The
// ThreadSanitizer build (scripts/ci-tsan.sh) runs this too.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fns_classify.h"
#include "tests/library/library_fixture.h"

namespace {

TEST(LibraryThreads, SharedClassifierGivesEveryThreadTheLoneAnswers) {
  const library_test::Files files;
  const auto classifier = library_test::open_builtin(FNS_ENCODING | FNS_EVERY_KIND | FNS_UNCOMPRESS);
  std::vector<std::string> expected;
  {
    const auto result = library_test::new_result();
    for (const auto &path : files.paths()) {
      fns_classify_path(classifier.get(), path.c_str(), result.get());
      expected.push_back(fns_result_json(result.get()));
    }
  }
  constexpr int threads = 8, rounds = 25;
  std::vector<int> wrong(threads, 0);
  {
    std::vector<std::jthread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        fns_result *result = nullptr;
        if (fns_result_new(&result) != FNS_OK) {
          ++wrong[t];
          return;
        }
        for (int round = 0; round < rounds; ++round) {
          for (std::size_t i = 0; i < files.paths().size(); ++i) {
            // Each thread starts at another file, so that they meet.
            const std::size_t at = (i + static_cast<std::size_t>(t)) % files.paths().size();
            const auto &file = files.paths()[at];
            fns_classify_path(classifier.get(), file.c_str(), result);
            const char *json = fns_result_json(result);
            if (json == nullptr || expected[at] != json) ++wrong[t];
          }
          for (const auto &file : files.regular()) {
            if (fns_classify_buffer(classifier.get(), file.bytes.data(), file.bytes.size(), file.path.c_str(),
                                    result) != FNS_OK)
              ++wrong[t];
          }
        }
        fns_result_free(result);
      });
    }
  }
  for (int t = 0; t < threads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
