/*
 * Turns a posted form into a key lookup with a total of the parts it carries, and reads that
 * lookup through small parsers. Most parsers give empty, zero or false for text they cannot read,
 * so a bad value is not reported by them. CheckEditorForm is where such values are refused, and it
 * belongs before the readers because Counted loops as often as the posted count says, with no
 * bound of its own. Map rows are split by SplitAll both in the check and in MapRecordId, so both
 * see the same part positions.
 */
#include "apps/shared/editor_form.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "apps/shared/upload.h"
#include "toolkit/convert.h"
#include "wefta/web_context.h"

namespace appshared::initiative {

// The result has at least one piece, and a separator at the end adds an empty one: "a||b|" split
// at "|" gives "a", "", "b", "".
std::vector<std::string> SplitAll(const std::string& v, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = v.find(sep, start);
    if (at == std::string::npos) {
      parts.push_back(v.substr(start));
      return parts;
    }
    parts.push_back(v.substr(start, at - start));
    start = at + 1;
  }
}

std::string Indexed(const char* base, int64_t i) { return std::string(base) + std::to_string(i); }

bool IsHex24(const std::string& v) {
  if (v.size() != 24) return false;
  for (char c : v)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// The range is tested before the cast, so 3000000000 becomes 0 where int has 32 bits, not some
// wrapped number.
int ClampInt(int64_t v) {
  if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return 0;
  return static_cast<int>(v);
}

EditorForm FormOfPairs(std::vector<std::pair<std::string, std::string>> pairs, size_t files) {
  // The map is held by a shared pointer because the lookup outlives this call; copies of the form
  // then share one map.
  auto first = std::make_shared<std::map<std::string, std::string>>();
  // emplace leaves an existing key alone, which is what makes the first of a repeated key win.
  for (auto& [k, v] : pairs) first->emplace(k, v);
  EditorForm form;
  // Repeated keys count in full here although only their first value can be read back.
  form.Carried = pairs.size() + files;
  form.Value = [first](const std::string& key) {
    auto it = first->find(key);
    return it == first->end() ? std::string() : it->second;
  };
  return form;
}

EditorForm FormOfRequest(wefta::WebContext& k) {
  EditorForm form;
  form.Value = [&k](const std::string& key) { return k.Form(key); };
  wefta::MultipartResult mp = k.GetPayloadMultipart();
  if (!mp.Err) {
    for (const auto& [key, values] : mp.Values) form.Carried += values.size();
    for (const auto& [key, files] : mp.Files) form.Carried += files.size();
  } else {
    form.Carried = k.QueryKeys().size();
    wefta::Values body;
    if (k.Request) wefta::ParseQuery(k.Request->Body, &body);  // malformed pairs are left out
    form.Carried += body.size();
  }
  return form;
}

toolkit::Error CheckPostedFiles(wefta::WebContext& k, int64_t files, int64_t maxBytes) {
  wefta::MultipartResult mp = k.GetPayloadMultipart();
  // The multipart error is tested inside the loop, so a form with no announced files passes even
  // when its body is not multipart.
  for (int64_t j = 0; j < files; ++j) {
    const std::string field = "FileUpload" + std::to_string(j);
    auto it = mp.Files.find(field);
    if (mp.Err || it == mp.Files.end() || it->second.empty()) return toolkit::Error(field + ": no file in the form");
    const auto& file = *it->second.front();
    auto [name, nerr] = appshared::UploadFileName(file.Filename);
    if (nerr) return toolkit::Error(field + ": " + nerr.Text());
    // A file of exactly maxBytes is accepted.
    if (file.Size > maxBytes)
      return toolkit::Error(field + ": " + name + " is larger than the " + std::to_string(maxBytes) +
                            " bytes an attachment may have");
  }
  return {};
}

namespace parse {

std::string Text(const std::string& v) { return v; }

std::string Trimmed(const std::string& v) {
  size_t b = v.find_first_not_of(' ');
  // Text of blanks alone must leave here: with b at npos, substr would throw.
  if (b == std::string::npos) return std::string();
  size_t e = v.find_last_not_of(' ');
  return v.substr(b, e - b + 1);
}

// Empty pieces vanish wherever they stand: "a,,b," gives ["a", "b"].
toolkit::NullableList<std::string> CommaListDropEmpty(const std::string& v) {
  auto list = toolkit::NullableList<std::string>::Empty();
  for (auto& p : SplitAll(v, ','))
    if (!p.empty()) list.push_back(std::move(p));
  return list;
}

toolkit::NullableList<std::string> CommaListKeepAll(const std::string& v) {
  return toolkit::NullableList<std::string>(SplitAll(v, ','));
}

toolkit::NullableList<std::string> BarList(const std::string& v) {
  return toolkit::NullableList<std::string>(SplitAll(v, '|'));
}

// `out` is written only when a word is recognised; on false it keeps the caller's value.
bool StrictFlag(const std::string& v, bool* out) {
  if (v == "1" || v == "t" || v == "T" || v == "TRUE" || v == "true" || v == "True") {
    *out = true;
    return true;
  }
  if (v == "0" || v == "f" || v == "F" || v == "FALSE" || v == "false" || v == "False") {
    *out = false;
    return true;
  }
  return false;
}

// Unrecognised text, the empty one included, reads as false.
bool LenientFlag(const std::string& v) {
  bool b = false;
  return StrictFlag(v, &b) && b;
}

double Number(const std::string& v) {
  if (v.empty()) return 0;
  // Letting only these characters through keeps out words such as "inf" and "nan" and hexadecimal
  // notation. Text like "1e999" still passes, and the conversion result and finiteness test below
  // turn it into 0.
  for (char c : v)
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return 0;
  auto [f, ok] = toolkit::StringToFloat(v);
  return ok && std::isfinite(f) ? f : 0;
}

int64_t Whole(const std::string& v) {
  int64_t n = 0;
  return toolkit::ParseInt64(v, &n) ? n : 0;
}

toolkit::Time Date(const std::string& v) {
  // Eight characters, all digits, are established before std::stoi runs, so it cannot throw.
  // "20240230" splits into 2024, 2 and 30 and is then refused as an impossible day.
  if (v.size() != 8) return toolkit::Time();
  for (char c : v)
    if (c < '0' || c > '9') return toolkit::Time();
  int y = std::stoi(v.substr(0, 4)), m = std::stoi(v.substr(4, 2)), d = std::stoi(v.substr(6, 2));
  if (y < 1 || !toolkit::IsValidDate(y, m, d)) return toolkit::Time();
  return toolkit::Time::Date(y, m, d);
}

}  // namespace parse

int64_t Count(const EditorForm& form, const char* key) {
  int64_t n = parse::Whole(form(key));
  return n > 0 ? n : 0;
}

toolkit::NullableList<std::string> Counted(const EditorForm& form, const char* countKey, const char* base) {
  auto list = toolkit::NullableList<std::string>::Empty();
  int64_t n = Count(form, countKey);
  for (int64_t k = 0; k < n; ++k) list.push_back(form(Indexed(base, k)));
  return list;
}

int MapTotal(const EditorForm& form) { return ClampInt(Count(form, "maptotal")); }

std::string MapRecordId(const EditorForm& form, int i) {
  auto parts = SplitAll(form(Indexed("Map", i)), '|');
  // A row with fewer than eight parts gives the same empty id as a row for a new record.
  return parts.size() >= 8 ? parts[7] : std::string();
}

toolkit::Error FlagError(const std::string& key, const std::string& value) {
  return toolkit::Error(key + ": invalid syntax in the flag \"" + value + "\"");
}

namespace {

// The count of `key` checked against what the form carries.
toolkit::Error CheckCount(const EditorForm& form, const std::string& key) {
  int64_t n = parse::Whole(form(key));
  // The test for above 0 must come first, since a negative count cast to unsigned would look
  // enormous. With 5 values carried, a count of 5 passes and 6 is refused.
  if (n > 0 && static_cast<uint64_t>(n) > form.Carried)
    return toolkit::Error(key + ": " + std::to_string(n) + " is more than the " + std::to_string(form.Carried) +
                          " values the form carries");
  return {};
}

std::string PartsWord(size_t n) {
  // The words cover 0 to 8; from 9 on the number is written in digits.
  static const char* const words[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight"};
  return n < sizeof words / sizeof words[0] ? words[n] : std::to_string(n);
}

}  // namespace

toolkit::Error CheckEditorForm(const EditorForm& form, const EditorFormRules& rules) {
  for (const auto& key : rules.Counts)
    if (auto err = CheckCount(form, key)) return err;
  const int rows = MapTotal(form);
  // Without rows, the row counts, the map rows and the strict flags all go unchecked.
  if (rows == 0) return {};
  for (const auto& key : rules.RowCounts)
    if (auto err = CheckCount(form, key)) return err;
  for (int i = 0; i < rows; ++i) {
    const std::string mapKey = Indexed("Map", i);
    auto parts = SplitAll(form(mapKey), '|');
    if (parts.size() < rules.MapParts)
      return toolkit::Error(mapKey + ": a map row needs " + PartsWord(rules.MapParts) + " parts separated by \"|\"");
    // Index 7 exists here because the row has already been found to hold at least MapParts parts,
    // and MapParts is 8 or more.
    if (rules.MapParts >= 8 && !parts[7].empty() && !IsHex24(parts[7]))
      return toolkit::Error(mapKey + ": the record id \"" + parts[7] + "\" is not 24 hexadecimal digits");
    const std::string kmKey = Indexed("KeyMetrics", i);
    const std::string km = form(kmKey);
    // Rows without metrics are skipped on purpose: splitting "" yields one empty item of one part,
    // which would fail a minimum of three.
    if (km.empty()) continue;
    for (const auto& item : SplitAll(km, '|'))
      if (SplitAll(item, ',').size() < rules.KeyMetricParts)
        return toolkit::Error(kmKey + ": the key metric \"" + item + "\" needs " + PartsWord(rules.KeyMetricParts) +
                              " parts separated by \",\"");
  }
  for (const auto& key : rules.StrictFlags) {
    bool b = false;
    std::string v = form(key);
    // A missing flag reads as "" and is refused too, as "" is none of the accepted words.
    if (!parse::StrictFlag(v, &b)) return FlagError(key, v);
  }
  return {};
}

}  // namespace appshared::initiative
