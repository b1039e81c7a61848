/*
 * Joins the titles of a session's groups into one text, reading the store only when the keeper has
 * no answer for the same group list and table stamp.
 */
#include "apps/shared/group_titles.h"

#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace appshared {

std::string JoinWithComma(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out;
}

std::optional<std::string> GroupTitles(const dalven::ConnectionPtr& acl, const std::vector<std::string>& groups,
                                       dalven::StampedAnswers<std::string>& kept) {
  if (!acl) return std::nullopt;
  std::string key;
  // The mark after each id keeps {"ab", "c"} apart from {"a", "bc"}. The same ids in another order
  // make another key.
  for (const std::string& g : groups) key.append(g).push_back('\x1f');
  return kept.Get(key, acl->TableStamp("acl_groups"), [&]() -> std::optional<std::string> {
    auto [rows, err] = ReadAll(acl, "acl_groups", {dalven::InList("_id", toolkit::List(groups.begin(), groups.end()))});
    // A failed read gives no value, unlike a read without matches, which gives an empty text.
    if (err) return std::nullopt;
    std::vector<std::string> titles;
    for (const toolkit::M& g : rows) titles.push_back(g.GetString("title"));
    return JoinWithComma(titles);
  });
}

}  // namespace appshared
