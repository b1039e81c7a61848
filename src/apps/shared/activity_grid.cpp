// The activity grid request: decoding, the date-time texts, the selection lists, the filter tree in each
// dialect, the sort keys and the field check.
#include "apps/shared/activity_grid.h"

#include <algorithm>

#include <cctype>
#include <cmath>

#include "apps/shared/write_body.h"
#include "toolkit/m.h"
#include "toolkit/text_case.h"
#include "wefta/web_context.h"

namespace appshared::reports {

namespace {

using dalven::FilterPtr;
using dalven::Filters;
using toolkit::M;
using toolkit::Value;

// Letters are folded byte by byte, so only ASCII names are matched reliably. The final test makes
// both texts end together: "Take" does not match "TakeAll".
bool SameNameAnyCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && !b[i];
}

// The value under the name: the key spelt exactly first, else the first spelt in another letter case.
Value GridKey(const M& m, const char* name) {
  if (m.IsNil()) return Value();
  if (m.Has(name)) return m.Get(name);
  for (const auto& e : m.Entries())
    if (SameNameAnyCase(e.key, name)) return e.value;
  return Value();
}

// A JSON text; a number (which the reader keeps as its number text) is none.
bool IsGridText(const Value& v) { return v.IsString() && v.GetSpecial() != toolkit::Special::NumberText; }

std::string GridText(const M& m, const char* name) {
  Value v = GridKey(m, name);
  return IsGridText(v) ? v.Str() : std::string();
}

// A whole number; 0 for anything else (a fraction, a text, a number beyond 64 bits).
int64_t GridInteger(const M& m, const char* name) {
  Value v = GridKey(m, name);
  if (v.GetSpecial() == toolkit::Special::NumberText) {
    const std::string& t = v.Str();
    size_t at = !t.empty() && t[0] == '-' ? 1 : 0;
    // Eighteen digits always fit in 64 bits, so std::stoll below cannot overflow and throw; a
    // longer number counts as 0.
    if (at == t.size() || t.size() - at > 18) return 0;
    // Digits only: "12.5" and "1e3" both give 0, while "-20" passes because its sign was skipped.
    for (size_t i = at; i < t.size(); ++i)
      if (t[i] < '0' || t[i] > '9') return 0;
    return std::stoll(t);
  }
  if (!v.IsNumber()) return 0;
  double f = v.Float();
  // The limit lies just under the largest 64-bit integer, so the conversion stays in range.
  // Not-a-number fails the first comparison and infinity the second.
  if (std::floor(f) != f || std::fabs(f) > 9.2e18) return 0;
  return v.Int();
}

// The texts of a list; an element that is no text stays empty, a value that is no list gives none.
std::vector<std::string> GridTexts(const M& m, const char* name) {
  std::vector<std::string> out;
  Value v = GridKey(m, name);
  if (!v.IsList()) return out;
  for (const auto& e : v.Items()) out.push_back(IsGridText(e) ? e.Str() : std::string());
  return out;
}

GridCondition GridConditionOf(const M& m) {
  GridCondition c;
  c.Field = GridText(m, "Field");
  c.Operator = GridText(m, "Operator");
  c.Value = GridText(m, "Value");
  c.Type = GridText(m, "Type");
  return c;
}

GridFilter GridFilterOf(const M& m) {
  GridFilter f;
  f.Logic = GridText(m, "Logic");
  Value entries = GridKey(m, "Filters");
  if (!entries.IsList()) return f;
  for (const auto& e : entries.Items()) {
    // An entry that is no object is kept as an empty one, so the number of entries stays as sent;
    // the positional form chooses its table by that number.
    M em = e.IsMap() ? e.AsM() : M();
    GridEntry entry;
    // Assigns only the condition part of the entry; its own list of sub-conditions is filled
    // separately below.
    static_cast<GridCondition&>(entry) = GridConditionOf(em);
    Value subs = GridKey(em, "Filters");
    if (subs.IsList())
      for (const auto& s : subs.Items()) entry.Filters.push_back(GridConditionOf(s.IsMap() ? s.AsM() : M()));
    f.Filters.push_back(std::move(entry));
  }
  return f;
}

// Expects digits only and a range within the text; GridDateTime checks both before it calls this.
int GridDigits(const std::string& t, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) v = v * 10 + (t[i] - '0');
  return v;
}

bool GridLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool IsDate(const GridCondition& c) { return c.Type == "date"; }

// The condition of one entry by the tree form's table; none for what the table does not know.
FilterPtr TreeCondition(const GridCondition& c, GridDialect dialect) {
  if (IsDate(c)) {
    if (c.Operator == "eq") return dalven::Eq(c.Field, Value(GridDateTime(c.Value)));
    if (c.Operator == "gte") return dalven::Gte(c.Field, Value(GridDateTime(c.Value)));
    if (c.Operator == "lte") return dalven::Lte(c.Field, Value(GridDateTime(c.Value)));
    return nullptr;
  }
  if (c.Operator == "eq") return dalven::Eq(c.Field, Value(c.Value));
  if (c.Operator == "contains") return dalven::Contains(c.Field, c.Value);
  if (dialect == GridDialect::UsageTree) {
    if (c.Operator == "startswith") return dalven::Startwith(c.Field, c.Value);
    if (c.Operator == "endswith") return dalven::Endwith(c.Field, c.Value);
  }
  return nullptr;
}

// Any logic other than "and", an empty one included, joins with "or" here, whereas PositionalForm
// gives no filter for logic it does not know.
FilterPtr Combined(const Filters& conditions, const std::string& logic) {
  return logic == "and" ? dalven::AndList(conditions) : dalven::OrList(conditions);
}

// Pools conditions into two groups: the sub-conditions of all entries, and the entries that have
// none. With logic "and", the entries A, {B, C}, D give [And(B, C), And(A, D)]. Both groups are
// joined by the one outer logic, and the sub-conditions come first.
Filters TreeForm(const GridFilter& filter, GridDialect dialect, const FullNameRule& fullName) {
  Filters out, subs, plain;
  for (const auto& e : filter.Filters) {
    if (!e.Filters.empty()) {
      for (const auto& s : e.Filters)
        if (auto c = TreeCondition(s, dialect)) subs.push_back(c);
      // An entry with sub-conditions is only their holder: its own field, operator and value are
      // not used.
      continue;
    }
    FilterPtr c;
    // An empty rule is allowed and means that "fullname" is filtered like any other field.
    if (fullName && e.Field == "fullname" && !IsDate(e))
      c = fullName(e.Value);
    else
      c = TreeCondition(e, dialect);
    // Conditions the table does not know come back null and are dropped here, so Combined never
    // receives a null member.
    if (c) plain.push_back(c);
  }
  if (!subs.empty()) out.push_back(Combined(subs, filter.Logic));
  if (!plain.empty()) out.push_back(Combined(plain, filter.Logic));
  return out;
}

Value DatedValue(const GridCondition& c) { return Value(GridDateTime(c.Value)); }

// Positional form, one entry.
void PositionalOne(const GridCondition& e0, bool orLogic, Filters* out) {
  // Operators are compared exactly, and one that no branch knows adds nothing. With "or", a date
  // takes "startswith" as from that moment on and "endswith" as up to it; "lte" and "gte" are
  // taken only with "and", and always read their value as a date-time.
  const std::string& op = e0.Operator;
  if (op == "eq") {
    out->push_back(IsDate(e0) ? dalven::Eq(e0.Field, DatedValue(e0)) : dalven::Eq(e0.Field, Value(e0.Value)));
  } else if (op == "contains") {
    out->push_back(dalven::Contains(e0.Field, e0.Value));
  } else if (op == "neq") {
    out->push_back(dalven::Ne(e0.Field, Value(e0.Value)));
  } else if (op == "startswith") {
    out->push_back(orLogic && IsDate(e0) ? dalven::Gte(e0.Field, DatedValue(e0)) : dalven::Startwith(e0.Field, e0.Value));
  } else if (op == "endswith") {
    out->push_back(orLogic && IsDate(e0) ? dalven::Lte(e0.Field, DatedValue(e0)) : dalven::Endwith(e0.Field, e0.Value));
  } else if (!orLogic && op == "lte") {
    out->push_back(dalven::Lte(e0.Field, DatedValue(e0)));
  } else if (!orLogic && op == "gte") {
    out->push_back(dalven::Gte(e0.Field, DatedValue(e0)));
  }
}

// Positional form, two entries: the rows that hold, in the table's order. With "and" every condition
// is appended on its own; with "or" each row appends one combination.
void PositionalTwo(const GridCondition& e0, const GridCondition& e1, bool orLogic, const char* equal, Filters* out) {
  auto add = [&](FilterPtr a, FilterPtr b) {
    if (orLogic) {
      out->push_back(dalven::Or(a, b));
    } else {
      out->push_back(a);
      out->push_back(b);
    }
  };
  if (e1.Operator == equal) {
    if (IsDate(e1))
      out->push_back(dalven::Eq(e1.Field, DatedValue(e1)));
    else
      add(dalven::Eq(e0.Field, Value(e0.Value)), dalven::Eq(e1.Field, Value(e1.Value)));
  }
  if (e1.Operator == "contains") add(dalven::Contains(e0.Field, e0.Value), dalven::Contains(e1.Field, e1.Value));
  if (e1.Operator == "neq") add(dalven::Ne(e0.Field, Value(e0.Value)), dalven::Ne(e1.Field, Value(e1.Value)));
  if (e1.Operator == "startswith") add(dalven::Startwith(e0.Field, e0.Value), dalven::Startwith(e1.Field, e1.Value));
  // With "and" each entry's bound is tested by itself, so two entries make a range: e0 "gte" and
  // e1 "lte" append Lte(e1), then Gte(e0). With "or" the first entry's operator alone chooses the
  // comparison for both.
  if (orLogic) {
    if (e0.Operator == "lte") add(dalven::Lte(e0.Field, DatedValue(e0)), dalven::Lte(e1.Field, DatedValue(e1)));
    if (e0.Operator == "gte") add(dalven::Gte(e0.Field, DatedValue(e0)), dalven::Gte(e1.Field, DatedValue(e1)));
  } else {
    if (e0.Operator == "lte") out->push_back(dalven::Lte(e0.Field, DatedValue(e0)));
    if (e1.Operator == "lte") out->push_back(dalven::Lte(e1.Field, DatedValue(e1)));
    if (e0.Operator == "gte") out->push_back(dalven::Gte(e0.Field, DatedValue(e0)));
    if (e1.Operator == "gte") out->push_back(dalven::Gte(e1.Field, DatedValue(e1)));
  }
  if (e1.Operator == "endswith") add(dalven::Endwith(e0.Field, e0.Value), dalven::Endwith(e1.Field, e1.Value));
}

Filters PositionalForm(const GridFilter& filter, const char* equal) {
  Filters out;
  // Logic that is neither word gives no conditions, and so does a list that is empty or has more
  // than two entries.
  if (filter.Logic != "and" && filter.Logic != "or") return out;
  const bool orLogic = filter.Logic == "or";
  if (filter.Filters.size() == 1) PositionalOne(filter.Filters[0], orLogic, &out);
  if (filter.Filters.size() == 2) PositionalTwo(filter.Filters[0], filter.Filters[1], orLogic, equal, &out);
  return out;
}

// Walks down the tree and answers the first field that is not among the keys. "And" and "or" nodes
// are judged by their members alone; any other node is taken as a condition on one field. A null
// filter passes.
toolkit::Error CheckGridFilter(const FilterPtr& f, const std::set<std::string>& keys) {
  if (!f) return toolkit::Error();
  if (f->Op == dalven::OpAnd || f->Op == dalven::OpOr) {
    Filters members;
    dalven::SubFilters(*f, &members);
    for (const auto& m : members)
      if (auto err = CheckGridFilter(m, keys)) return err;
    return toolkit::Error();
  }
  if (!keys.count(f->Field)) return toolkit::Error("The field \"" + f->Field + "\" cannot be filtered");
  return toolkit::Error();
}

}  // namespace

// Never fails: a body that is no object gives the default request, and a key that is missing or of
// the wrong type gives its empty value. ReadCheckedGridRequest is the strict way in.
ActivityGridRequest DecodeActivityGridRequest(const Value& body) {
  ActivityGridRequest r;
  if (!body.IsMap()) return r;
  M m = body.AsM();
  r.Skip = std::max<int64_t>(0, GridInteger(m, "Skip"));
  r.Take = GridInteger(m, "Take");
  // A missing, zero, negative or unreadable Take becomes the default page, and a larger one than
  // the maximum is cut to it, so a request cannot ask for an unbounded read. GridTakeAsSent gives
  // the number before these limits.
  if (r.Take < 1) r.Take = kDefaultGridTake;
  if (r.Take > kMaxGridTake) r.Take = kMaxGridTake;
  r.Page = GridInteger(m, "Page");
  r.PageSize = GridInteger(m, "PageSize");
  Value filter = GridKey(m, "Filter");
  if (filter.IsMap()) r.Filter = GridFilterOf(filter.AsM());
  Value sort = GridKey(m, "Sort");
  if (sort.IsList())
    for (const auto& s : sort.Items()) {
      M sm = s.IsMap() ? s.AsM() : M();
      r.Sort.push_back(GridSort{GridText(sm, "Field"), GridText(sm, "Dir")});
    }
  r.Key = GridText(m, "Key");
  r.StartDate = GridText(m, "StartDate");
  r.FinishDate = GridText(m, "FinishDate");
  r.LoginID = GridTexts(m, "LoginID");
  r.FullName = GridTexts(m, "FullName");
  r.Country = GridTexts(m, "Country");
  r.Region = GridTexts(m, "Region");
  r.UserRoles = GridTexts(m, "UserRoles");
  r.Action = GridTexts(m, "Action");
  r.Modules = GridTexts(m, "Modules");
  return r;
}

std::pair<ActivityGridRequest, toolkit::Error> ReadActivityGridRequest(const Value& tree, const toolkit::Error& parseError) {
  // A body that did not parse and one that parsed to something other than an object get the same
  // refusal.
  if (parseError || !tree.IsMap()) return {ActivityGridRequest{}, toolkit::Error("The grid request is no JSON object")};
  return {DecodeActivityGridRequest(tree), toolkit::Error()};
}

std::pair<ActivityGridRequest, toolkit::Error> ReadCheckedGridRequest(const wefta::JsonBodyTree& body, bool typed) {
  auto [req, err] = ReadActivityGridRequest(body.Tree, body.Err);
  if (err) return {req, err};
  // Built once, at the first call, and only read afterwards, so requests on several threads can
  // share it.
  static const std::vector<BodyKey> kGridKeys = [] {
    std::vector<BodyKey> keys;
    for (const char* n : {"Skip", "Take", "Page", "PageSize"}) keys.push_back({n, BodyType::Number, false});
    keys.push_back({"Filter", BodyType::Object, false});
    keys.push_back({"Sort", BodyType::ObjectList, false});
    for (const char* n : {"Key", "StartDate", "FinishDate"}) keys.push_back({n, BodyType::Text, false});
    for (const char* n : {"LoginID", "FullName", "Country", "Region", "UserRoles", "Action", "Modules"})
      keys.push_back({n, BodyType::List, false});
    return keys;
  }();
  // The decoder has already turned wrongly typed values into empty ones, so the body itself is
  // examined here. On a fault an empty request goes back with the error, not the half-read one; an
  // untyped call passes an empty key list.
  if (std::string fault = WriteBodyFault(body, typed ? kGridKeys : std::vector<BodyKey>{}); !fault.empty())
    return {ActivityGridRequest{}, toolkit::Error(fault)};
  return {req, toolkit::Error()};
}

// Reads year, month, day, hour, minute and second from exactly 14 digits: "20240229103000" is 29
// February 2024, 10:30:00. Any other text gives the zero time and no error, so a caller that must
// tell a bad date has to test for it.
toolkit::Time GridDateTime(const std::string& text) {
  if (text.size() != 14) return toolkit::Time();
  for (char c : text)
    if (c < '0' || c > '9') return toolkit::Time();
  const int year = GridDigits(text, 0, 4), month = GridDigits(text, 4, 2), day = GridDigits(text, 6, 2);
  const int hour = GridDigits(text, 8, 2), minute = GridDigits(text, 10, 2), second = GridDigits(text, 12, 2);
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be checked before it is used as an index into kDays. A second of 60 is
  // refused.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return toolkit::Time();
  // February gains its leap day here: 28 + 1 = 29 in 2024, but 28 in 1900, which divides by 100
  // and not by 400.
  const int last = kDays[month - 1] + (month == 2 && GridLeapYear(year) ? 1 : 0);
  if (day > last) return toolkit::Time();
  return toolkit::Time::Date(year, month, day, hour, minute, second);
}

// Each part of the selection adds at most one condition and an empty part adds none, so an empty
// request gives an empty list.
dalven::Filters SelectionFilters(const ActivityGridRequest& r, const SelectionKeys& keys) {
  Filters out;
  if (!r.StartDate.empty()) out.push_back(dalven::Gte(keys.Start, Value(GridDateTime(r.StartDate))));
  // One day is added so that a finish date sent as midnight covers its whole day: "20240131000000"
  // admits rows up to 1 February 00:00:00, that moment included.
  if (!r.FinishDate.empty())
    out.push_back(dalven::Lte(keys.Finish, Value(GridDateTime(r.FinishDate).AddDate(0, 0, 1))));
  auto in = [&](const std::string& key, const std::vector<std::string>& texts) {
    // A key left empty by the report switches its selection off, even when the request carries
    // texts for it.
    if (key.empty() || texts.empty()) return;
    toolkit::List values(texts.begin(), texts.end());
    out.push_back(dalven::InList(key, std::move(values)));
  };
  in(keys.LoginID, r.LoginID);
  in(keys.FullName, r.FullName);
  in(keys.Country, r.Country);
  in(keys.UserRoles, r.UserRoles);
  in(keys.Action, r.Action);
  in(keys.Modules, r.Modules);
  return out;
}

dalven::Filters TreeFilters(const GridFilter& filter, GridDialect dialect, const FullNameRule& fullName) {
  // The two positional dialects differ only in how the equal operator is spelt when there are two
  // entries; letter case counts. With a single entry both take "eq".
  if (dialect == GridDialect::Positional) return PositionalForm(filter, "Eq");
  if (dialect == GridDialect::OlderPositional) return PositionalForm(filter, "eq");
  // The full-name rule is handed on for the session dialect alone; in the other tree dialect
  // "fullname" is an ordinary field.
  return TreeForm(filter, dialect, dialect == GridDialect::SessionTree ? fullName : FullNameRule());
}

std::vector<std::string> SortKeys(const std::vector<GridSort>& sort, GridDialect dialect,
                                  const std::string& defaultKey) {
  std::vector<std::string> keys;
  // The positional dialects lower-case the field and sort downwards only on "desc"; the tree
  // dialects keep the spelling and sort upwards only on "asc". Field "LoginID" with no direction
  // thus gives "loginid" in the first case and "-LoginID" in the second.
  const bool positional = dialect == GridDialect::Positional || dialect == GridDialect::OlderPositional;
  for (const auto& s : sort) {
    if (s.Field.empty()) continue;
    std::string field = s.Field;
    if (positional)
      for (auto& c : field) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool descending = positional ? s.Dir == "desc" : s.Dir != "asc";
    keys.push_back(descending ? "-" + field : field);
  }
  if (positional) {
    // Always added last, so it orders the rows that the requested keys leave equal; the tree
    // dialects use their default key only when no other was given.
    keys.push_back("-created");
  } else if (keys.empty()) {
    keys.push_back(defaultKey);
  }
  return keys;
}

// Refuses the whole request at the first unknown field, filters before sort keys. KeepStoredFields
// is the lenient counterpart, which drops such fields from the request.
toolkit::Error CheckGridFields(const dalven::Filters& filters, const std::vector<std::string>& sortKeys,
                               const std::set<std::string>& storedKeys) {
  for (const auto& f : filters)
    if (auto err = CheckGridFilter(f, storedKeys)) return err;
  for (const auto& k : sortKeys) {
    // Takes off the descending mark, so "-created" is looked up as "created".
    std::string field = !k.empty() && k[0] == '-' ? k.substr(1) : k;
    if (!storedKeys.count(field)) return toolkit::Error("The field \"" + field + "\" cannot be sorted");
  }
  return toolkit::Error();
}

// Raises the first letter of each word and leaves the other letters as they are: "user login"
// gives "User Login", and "uSER" gives "USER".
std::string ReportTitleCase(const std::string& text) {
  std::string out = text;
  bool start = true;
  for (size_t i = 0; i < out.size();) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c < 0x80) {
      if (std::isalpha(c)) {
        if (start) out[i] = static_cast<char>(std::toupper(c));
        start = false;
      } else {
        // A digit or underscore belongs to the word, so "3rd" and "a_b" gain no capital inside;
        // any other ASCII sign starts a new word, as in "o'neil", which gives "O'Neil".
        start = !(std::isdigit(c) || c == '_');
      }
      ++i;
      continue;
    }
    // A character beyond ASCII: only the no-break and other Unicode blanks separate words.
    // Its bytes: the lead and the continuation bytes that follow it (a stray byte stands alone).
    const size_t want = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // Counts only continuation bytes that are really there, so a character cut short at the end of
    // the text is not read past its end.
    size_t len = 1;
    while (len < want && i + len < out.size() && (static_cast<unsigned char>(out[i + len]) & 0xC0) == 0x80) ++len;
    const std::string ch = out.substr(i, len);
    static const char* const kBlanks[] = {"\xC2\xA0", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
                                          "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
                                          "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
                                          "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80", "\xE1\x9A\x80"};
    bool blank = false;
    for (const char* b : kBlanks) blank = blank || ch == b;
    if (start && !blank) {
      // A letter that begins a word takes its capital (title) form: "élan" -> "Élan"; the four
      // two-letter capitals DŽ, LJ, NJ and DZ have a title form of their own (Dž, Lj, Nj, Dz).
      std::string capital = toolkit::UpperText(ch);
      static const char* const kTitleForms[][2] = {
          {"\xC7\x84", "\xC7\x85"}, {"\xC7\x87", "\xC7\x88"}, {"\xC7\x8A", "\xC7\x8B"}, {"\xC7\xB1", "\xC7\xB2"}};
      for (const auto& form : kTitleForms)
        if (capital == form[0]) capital = form[1];
      out.replace(i, ch.size(), capital);
      // The capital may take a different number of bytes than the letter, so the step forward must
      // use the new length.
      len = capital.size();
    }
    // Other characters beyond ASCII, punctuation included, count as part of the word, so the
    // letter after them stays as it is.
    start = blank;
    i += len;
  }
  return out;
}

// The names are matched exactly and in lower case, the form in which the positional dialects of
// SortKeys produce them. A new stored key must be added here before it passes CheckGridFields or
// KeepStoredFields with this set.
const std::set<std::string>& SessionStoredKeys() {
  static const std::set<std::string> keys{"_id",    "userid",   "loginid",  "country",   "countrycode",
                                          "region", "group",    "groupdescription", "fullname", "firstname",
                                          "lastname", "created", "expired"};
  return keys;
}

const std::set<std::string>& AuditLogStoredKeys() {
  static const std::set<std::string> keys{
      "_id",      "userid",   "fullname",   "firstname",  "lastname",  "country",    "countrycode",
      "group",    "groupdescription", "module", "do",     "whatchanged", "oldvalue", "newvalue",
      "dateaccess", "sessionid", "logintime", "expiredtime", "sourcetype", "sources", "requesturi",
      "ipaddress"};
  return keys;
}

}  // namespace appshared::reports

namespace appshared::reports {

// Works on the decoded request, so it has to run before TreeFilters and SortKeys build from it.
// Dropping entries changes their number, which can change how the positional form reads the rest:
// of three entries with one unknown field, two remain and are then read as a pair.
void KeepStoredFields(ActivityGridRequest* request, const std::set<std::string>& storedKeys) {
  auto stored = [&](const std::string& field) { return storedKeys.count(field) > 0; };
  std::vector<GridEntry> kept;
  for (auto& e : request->Filter.Filters) {
    if (e.Filters.empty()) {
      if (stored(e.Field)) kept.push_back(std::move(e));
      continue;
    }
    std::vector<GridCondition> subs;
    for (auto& s : e.Filters)
      if (stored(s.Field)) subs.push_back(std::move(s));
    // An entry whose sub-conditions are all gone must go too: kept with an empty list, it would be
    // read as a plain condition of its own.
    if (subs.empty()) continue;
    e.Filters = std::move(subs);
    kept.push_back(std::move(e));
  }
  request->Filter.Filters = std::move(kept);
  std::erase_if(request->Sort, [&](const GridSort& s) { return !stored(s.Field); });
}

// Applies neither the default nor the maximum of DecodeActivityGridRequest, so 0 tells the caller
// that no usable Take was sent.
int64_t GridTakeAsSent(const toolkit::Value& body) {
  if (!body.IsMap()) return 0;
  return std::max<int64_t>(0, GridInteger(body.AsM(), "Take"));
}

}  // namespace appshared::reports
