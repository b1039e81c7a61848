/*
 * Checks how an upload's count follows from the file names already stored, and that attachments
 * sort by the bytes of their names. One helper builds the lists for both tests, with nothing but
 * the name set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative/attachment_sort.h"

namespace {

using duvev::Attachment;
using duvev::controllers::initiative::AttachmentSort;
using duvev::controllers::initiative::NextUploadCount;

std::vector<Attachment> Stored(const std::vector<std::string>& names) {
  std::vector<Attachment> list;
  for (const auto& n : names) {
    Attachment a;
    a.FileName = n;
    list.push_back(a);
  }
  return list;
}

TEST(InitiativeAttachmentNumbering, CountsFromTheStoredNames) {
  struct Case {
    std::vector<std::string> stored;
    std::string name;
    int before;
    int expected;
  };
  // Stored numbers 2 and 3 give 3 + 1 = 4, yet a plain "plan.pdf" beside "3 - plan.pdf" gives 1.
  // Without a stored match a before of 0 stays 0, while 1 and 5 both give 1.
  const std::vector<Case> cases = {
      {{}, "plan.pdf", 0, 0},
      {{"plan.pdf"}, "plan.pdf", 0, 1},
      {{"2 - plan.pdf", "3 - plan.pdf"}, "plan.pdf", 0, 4},
      {{"plan.pdf", "3 - plan.pdf"}, "plan.pdf", 0, 1},
      {{"plan.pdf"}, "other.txt", 1, 1},    // a later file of the request keeps the count
      {{"plan.pdf", "x.pdf"}, "other.txt", 5, 1},
      {{"5a1b+7 - plan.pdf+"}, "plan.pdf", 0, 8},  // the part between the "+"
      {{"x - plan.pdf"}, "plan.pdf", 0, 1},        // no number before " - "
  };
  for (const auto& c : cases)
    EXPECT_EQ(NextUploadCount(Stored(c.stored), c.name, c.before), c.expected) << c.name << " after " << c.before;
}

TEST(InitiativeAttachmentNumbering, SortsByNameInByteOrder) {
  auto list = Stored({"b.pdf", "1 - b.pdf", "10 - b.pdf", "9 - b.pdf"});
  std::sort(list.begin(), list.end(), AttachmentSort());
  std::vector<std::string> names;
  for (const auto& a : list) names.push_back(a.FileName);
  // A space sorts below a digit, so "1 - " comes before "10 - "; 10 comes before 9 because the
  // first character decides.
  EXPECT_EQ(names, (std::vector<std::string>{"1 - b.pdf", "10 - b.pdf", "9 - b.pdf", "b.pdf"}));
}

}  // namespace
