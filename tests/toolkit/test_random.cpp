/*
 * Checks random strings and integers by length, permitted characters, range, distribution and
 * behaviour under several threads. The drawn values cannot be known beforehand, so the
 * distribution tests take large samples and compare counts with loose bounds. A change to a sample
 * size therefore needs a matching change to its bounds.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/random.h"

namespace toolkit {
namespace {

TEST(Random, RandomStringUsesTheDefaultAlphabet) {
  EXPECT_EQ(kRandomAlphabet.size(), 63u);
  EXPECT_EQ(kRandomAlphabet.find('o'), std::string_view::npos);
  std::string a = RandomString(32), b = RandomString(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  std::string many = RandomString(20000);
  for (char c : many) ASSERT_NE(kRandomAlphabet.find(c), std::string_view::npos) << c;
  EXPECT_EQ(many.find('o'), std::string::npos);
  // Every character of the alphabet turns up (63 * ~317 draws each).
  EXPECT_EQ(std::set<char>(many.begin(), many.end()).size(), 63u);
}

TEST(Random, GenerateFromAGivenAlphabet) {
  std::string s = GenerateRandomString("AB", 5);
  ASSERT_EQ(s.size(), 5u);
  for (char c : s) EXPECT_TRUE(c == 'A' || c == 'B');
  EXPECT_EQ(GenerateRandomString("", 10).size(), 10u);
  EXPECT_EQ(GenerateRandomString("AB", 0), "");
  EXPECT_EQ(GenerateRandomString("AB", -3), "");
  EXPECT_EQ(GenerateRandomString("Z", 4), "ZZZZ");
}

// With 255 characters a plain "byte % size" would give the first character twice the weight; rejection
// sampling keeps every character equally likely.
TEST(Random, CharactersAreEquallyLikely) {
  std::string alphabet;
  for (int c = 1; c < 256; ++c) alphabet += static_cast<char>(c);
  const int n = 255 * 400;
  std::string s = GenerateRandomString(alphabet, n);
  std::map<unsigned char, int> counts;
  for (unsigned char c : s) counts[c]++;
  // The map holds only characters that were drawn, so a missing one would add nothing to the sum
  // below; this check rules that out first.
  ASSERT_EQ(counts.size(), 255u);
  double chi = 0;
  for (auto& [c, k] : counts) chi += (k - 400.0) * (k - 400.0) / 400.0;
  // 254 degrees of freedom: the 99.99th percentile is about 350; doubling one bucket adds ~400.
  EXPECT_LT(chi, 360.0);
  // With "byte % 255" both 0 and 255 lead to the first character, giving it about 102000 * 2 / 256
  // = 797 draws instead of 400.
  EXPECT_LT(counts[1], 560);
}

TEST(Random, RandIntStaysInRange) {
  std::vector<int> seen(7, 0);
  for (int i = 0; i < 7000; ++i) {
    int64_t v = RandInt(7);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 7);
    seen[static_cast<size_t>(v)]++;
  }
  // About 1000 draws are expected for each value with a standard deviation near 29, so 800 leaves
  // ample room for chance.
  for (int k : seen) EXPECT_GT(k, 800);
  EXPECT_EQ(RandInt(1), 0);
  EXPECT_EQ(RandInt(0), 0);
  int64_t big = RandInt(INT64_MAX);
  EXPECT_GE(big, 0);
}

TEST(Random, ManyThreadsAtOnce) {
  std::mutex mu;
  std::set<std::string> ids;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        std::string id = RandomString(32);
        // Locked only after the string is drawn, so the RandomString calls can overlap and just
        // the shared set is guarded.
        std::lock_guard<std::mutex> lk(mu);
        ids.insert(id);
      }
    });
  for (auto& th : threads) th.join();
  // 8 threads with 200 strings each; a single duplicate would make the set smaller.
  EXPECT_EQ(ids.size(), 1600u);
}

}  // namespace
}  // namespace toolkit
