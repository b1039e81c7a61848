/*
 * Checks hex encoding and MD5 digests against fixed results, for bytes in memory and for files on
 * disk. The empty text and the fox sentence go through both ways and must give the same digest. An
 * unreadable path gives the empty text, which no digest can equal.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "toolkit/checksum.h"
#include "toolkit/random.h"

namespace toolkit {
namespace {

namespace fs = std::filesystem;

TEST(Hex, TwoLowerCaseDigitsPerByte) {
  EXPECT_EQ(Hex(""), "");
  // The explicit length is needed: built from the literal alone, the text would end at its leading
  // zero byte.
  EXPECT_EQ(Hex(std::string("\x00\x01\x7f\x80\xab\xff", 6)), "00017f80abff");
  EXPECT_EQ(Hex("Az"), "417a");
}

TEST(Md5Hex, DigestsBytes) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
  EXPECT_EQ(Md5Hex(std::string("a\0b", 3)), "70350f6027bce3713f6b76473084309b");
}

TEST(FileChecksum, DigestsWholeFiles) {
  fs::path dir = fs::temp_directory_path() / ("pxq-md5-" + RandomString(10));
  fs::create_directories(dir);
  struct Case {
    std::string content;
    const char* md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  int i = 0;
  for (const auto& c : cases) {
    fs::path p = dir / std::to_string(i++);
    // The stream is a temporary, so it is flushed and closed before FileChecksum opens the path.
    std::ofstream(p, std::ios::binary) << c.content;
    EXPECT_EQ(FileChecksum(p.string()), c.md5);
  }
  EXPECT_EQ(FileChecksum((dir / "missing").string()), "");
  EXPECT_EQ(FileChecksum(dir.string()), "") << "a folder cannot be read";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace toolkit
