/*
 * Serves one request to a handler: input is read out of the HttpRequest when a method first asks
 * for it, and the handler's result goes out through the ResponseWriter. The query, the form
 * values, the JSON tree and the single values are each kept in the context after the first
 * reading, so later calls look at the same result. Session calls first settle one token, then work
 * on the shared session table and on a snapshot of it that is read again when it has gone stale.
 * Write picks the output path from Config.OutputType, and failures of the template and JSON paths
 * end in WriteError.
 */
#include "wefta/web_context.h"

#include <boost/json/basic_parser_impl.hpp>

#include <unordered_set>

#include "toolkit/convert.h"
#include "toolkit/format.h"
#include "toolkit/json.h"
#include "wefta/server.h"
#include "wefta/template.h"

namespace wefta {

namespace {
// The error of the readers that report one (JsonBody, the payload and form decoders); Query, Form
// and PeerAddress give an empty text without a request instead.
const char* const kNoRequest = "HttpRequest object is not properly setup";

// How the JSON body is read into its one tree: numbers in untyped slots become 64-bit floats.
toolkit::JsonReadOptions BodyReadOptions() {
  toolkit::JsonReadOptions opt;
  opt.numbersAsText = false;
  return opt;
}

// Counts the top-level keys of a JSON object text that equal a name in any letter case, escapes
// decoded. The tree of the body keeps one entry per exact key (the last), so a name sent twice is only
// seen here. Values are skipped without being built.
class TopLevelKeys {
 public:
  // Boost's basic_parser requires these four limits of its handler. The largest size_t means no
  // limit, so nesting depth is the only bound set for this parse.
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  // Only a view of the name is kept, so the name must outlive the parser.
  explicit TopLevelKeys(std::string_view name) : name_(name) {}
  int count = 0;

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }
  // The comma yields true, which tells the parser to go on. Depth 1 is the inside of the outermost
  // container: in {"a":{"a":1}} the outer key is met at depth 1 and the inner one at 2, so "a"
  // counts once.
  bool on_object_begin(boost::json::error_code&) { return ++depth_, true; }
  bool on_object_end(std::size_t, boost::json::error_code&) { return --depth_, true; }
  bool on_array_begin(boost::json::error_code&) { return ++depth_, true; }
  bool on_array_end(std::size_t, boost::json::error_code&) { return --depth_, true; }
  bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    // The parser may deliver a key in parts, the last through on_key: "to" and then "ken" are
    // joined before the comparison with "token". Once the collected text is longer than the name
    // nothing more is added, so a huge key is not stored whole.
    if (depth_ == 1 && key_.size() <= name_.size()) key_.append(s.data(), s.size());
    return true;
  }
  bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    if (depth_ == 1) {
      if (key_.size() <= name_.size()) key_.append(s.data(), s.size());
      if (EqualFold(key_, name_)) ++count;
    }
    // The next top-level key must start from an empty text, or it would be compared with this one
    // in front of it.
    key_.clear();
    return true;
  }
  bool on_string_part(boost::json::string_view, std::size_t, boost::json::error_code&) { return true; }
  bool on_string(boost::json::string_view, std::size_t, boost::json::error_code&) { return true; }
  bool on_number_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_int64(int64_t, boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_uint64(uint64_t, boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_double(double, boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_bool(bool, boost::json::error_code&) { return true; }
  bool on_null(boost::json::error_code&) { return true; }
  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

 private:
  std::string_view name_;
  std::string key_;
  int depth_ = 0;
};

// How often the first JSON value of the text, an object, names `name` at its top level.
int CountTopLevelKeys(std::string_view text, std::string_view name) {
  boost::json::parse_options po;
  po.max_depth = toolkit::kMaxJsonDepth;
  po.allow_invalid_utf8 = true;
  boost::json::basic_parser<TopLevelKeys> p(po, name);
  boost::json::error_code ec;
  // The false says that no more text follows. The error code is not looked at: after a failure the
  // count covers the keys met before it. Single calls this only when JsonBody has already read the
  // same text as an object.
  p.write_some(false, text.data(), text.size(), ec);
  return p.handler().count;
}

// The texts of the pairs named `name` in any letter case.
std::vector<std::string> Named(const Values& values, const std::string& name) {
  // Repeats are kept, in order, because Single tells a name sent twice by the size of this list:
  // "ID=1&id=2" gives two texts for "id".
  std::vector<std::string> out;
  for (const auto& [k, v] : values)
    if (EqualFold(k, name)) out.push_back(v);
  return out;
}
}  // namespace

// A value without a name here, including the 0 that Write takes as not chosen, reads "N/A".
std::string OutputType::String() const {
  switch (value) {
    case 1: return "None";
    case 2: return "Template";
    case 10: return "HTML";
    case 100: return "JSON";
    case 1000: return "Byte";
    default: return "N/A";
  }
}

namespace {
// Shared by the whole process and atomic, as tasks may read it while it is being set. While it is
// 0, a response that chose no output kind writes nothing.
std::atomic<int64_t> gDefaultOutputType{0};
}
OutputType DefaultOutputType() { return OutputType(gDefaultOutputType.load()); }
void SetDefaultOutputType(OutputType t) { gDefaultOutputType.store(t.value); }

toolkit::Value ResponseConfig::Data(const std::string& key, const toolkit::Value& def) const {
  if (data_.IsNil()) return def;
  return data_.Get(key, def);
}

void ResponseConfig::SetData(const std::string& key, toolkit::Value value) {
  if (data_.IsNil()) data_ = toolkit::M();
  data_.Set(key, std::move(value));
}

// The three pointers are kept but not owned, so what they point to must outlive the context. Each
// may be null; the methods test a pointer before they go through it.
WebContext::WebContext(ResponseConfig config, wefta::Server* server, HttpRequest* request, ResponseWriter* writer)
    : Config(std::move(config)), Server(server), Request(request), Writer(writer) {}

const std::vector<std::string>& WebContext::QueryKeys() {
  if (queryKeys_.empty() && Request) {
    // QueryKeys and Query share query_ and this flag: whichever runs first parses, and the other
    // finds the work done, even if the query had no pairs.
    if (!queryParsed_) {
      ParseQuery(Request->RawQuery, &query_);
      queryParsed_ = true;
    }
    // Keys come out once each in the order of their first appearance: "a=1&b=2&a=3" gives a, b.
    // The comparison is exact, unlike the one in Single.
    std::unordered_set<std::string> seen;
    for (const auto& [k, v] : query_)
      if (seen.insert(k).second) queryKeys_.push_back(k);
  }
  return queryKeys_;
}

std::string WebContext::Query(const std::string& key) {
  if (!Request) return std::string();
  if (!queryParsed_) {
    ParseQuery(Request->RawQuery, &query_);
    queryParsed_ = true;
  }
  const std::string* v = FirstValue(query_, key);
  return v ? *v : std::string();
}

std::string WebContext::QueryDef(const std::string& key, const std::string& def) {
  std::string v = Query(key);
  // A key sent with an empty value counts as missing: both "x=" and no x at all give the default.
  return v.empty() ? def : v;
}

// The order of filling decides which value wins, since Form takes the first match: with "a=1" in a
// form-encoded body and "a=2" in the URL, Form("a") is "1". Parse errors are not reported here,
// whereas GetFormsInto returns them.
const Values& WebContext::FormValues() {
  if (formParsed_ || !Request) return form_;
  formParsed_ = true;
  std::string ct = ToLower(Request->Headers.Get("Content-Type"));
  // Only the start of the type is compared, so a parameter such as a charset may follow it.
  if (ct.rfind("application/x-www-form-urlencoded", 0) == 0) ParseQuery(Request->Body, &form_);
  if (Request->Multipart) {
    for (const auto& [k, vs] : Request->Multipart->Value)
      for (const auto& v : vs) form_.emplace_back(k, v);
  }
  ParseQuery(Request->RawQuery, &form_);
  return form_;
}

std::string WebContext::Form(const std::string& key) {
  const std::string* v = FirstValue(FormValues(), key);
  return v ? *v : std::string();
}

std::string WebContext::FormDef(const std::string& key, const std::string& def) {
  std::string v = Form(key);
  return v.empty() ? def : v;
}

// Reads the context's own values, which are separate from those in Config with its Data and
// SetData.
toolkit::Value WebContext::Data(const std::string& key, const toolkit::Value& def) const {
  if (data_.IsNil()) return def;
  return data_.Get(key, def);
}

void WebContext::SetData(const std::string& key, toolkit::Value value) {
  if (data_.IsNil()) data_ = toolkit::M();
  data_.Set(key, std::move(value));
}

const JsonBodyTree& WebContext::JsonBody() {
  if (json_) return *json_;
  // The entry exists before anything is parsed, so a failure is kept as well: later calls return
  // the same error without parsing again.
  json_.emplace();
  if (!Request) {
    json_->Err = toolkit::Error(kNoRequest);
    return *json_;
  }
  auto [tree, err] = toolkit::ParseJson(Request->Body, BodyReadOptions());
  if (err) {
    json_->Err = err;
  } else {
    json_->Tree = std::move(tree);
  }
  return *json_;
}

const SingleValue& WebContext::Single(const std::string& name) {
  const std::string lower = ToLower(name);
  if (auto it = single_.find(lower); it != single_.end()) return it->second;
  // The entry is made first and filled in place, so a refusal is remembered like a value.
  // References into a std::map stay valid when other names are added, so a result handed out
  // earlier still holds.
  SingleValue& out = single_[lower];
  if (!Request) return out;
  auto refuse = [&](const std::string& why) -> const SingleValue& {
    out.Err = toolkit::Error(why);
    out.Text.reset();
    out.Texts.clear();
    return out;
  };
  const std::string twice = "the request names \"" + name + "\" more than once";

  // Each place gives at most one entry: (whether the name is there, its text).
  std::vector<std::optional<std::string>> found;
  // No text adds nothing, one text is added even when empty, and two or more make the caller
  // refuse.
  auto take = [&](const std::vector<std::string>& texts) -> bool {
    if (texts.size() > 1) return false;
    if (!texts.empty()) found.emplace_back(texts.front());
    return true;
  };

  Values query;
  ParseQuery(Request->RawQuery, &query);
  if (!take(Named(query, name))) return refuse(twice);

  // A body that is not JSON, such as a form, is no error here: it just does not count as a place
  // that can carry the name.
  const JsonBodyTree& body = JsonBody();
  if (!body.Err && body.Tree.IsMap()) {
    // Two spellings, as in {"Id":"1","id":"2"}, are two entries of the tree. {"id":"1","id":"2"}
    // leaves one entry, and only the count over the raw text shows the second.
    std::vector<const toolkit::Value*> values;
    for (const auto& e : body.Tree.AsM().Entries())
      if (EqualFold(e.key, name)) values.push_back(&e.value);
    // A name the tree holds once may still have been sent twice with the same spelling.
    if (values.size() > 1 || (values.size() == 1 && CountTopLevelKeys(Request->Body, name) > 1))
      return refuse(twice);
    if (values.size() == 1) {
      const toolkit::Value& v = *values.front();
      if (v.IsString()) {
        found.emplace_back(v.Str());
      } else if (v.IsAbsent() || v.IsNil()) {
        // A null is noted as an entry without a text, so that Text ends up empty rather than
        // unset.
        found.emplace_back(std::nullopt);
      } else {
        return refuse("the value of \"" + name + "\" is not a text");
      }
    }
  }

  std::string ct = ToLower(Request->Headers.Get("Content-Type"));
  if (ct.rfind("application/x-www-form-urlencoded", 0) == 0) {
    Values form;
    ParseQuery(Request->Body, &form);
    if (!take(Named(form, name))) return refuse(twice);
  }
  if (Request->Multipart) {
    // The texts of all matching fields are gathered before the test, so "id" and "ID" as two
    // fields are refused just like "id" sent twice.
    std::vector<std::string> texts;
    for (const auto& [k, vs] : Request->Multipart->Value)
      if (EqualFold(k, name)) texts.insert(texts.end(), vs.begin(), vs.end());
    if (!take(texts)) return refuse(twice);
  }

  // With "id=" in the query and "7" in the JSON body, found holds "" and "7", Texts holds only "7"
  // and Text is "7". With "id=" alone, Texts is empty and Text is the empty text; with no entry at
  // all Text stays unset.
  for (const auto& f : found)
    if (f && !f->empty()) out.Texts.push_back(*f);
  if (!found.empty()) out.Text = out.Texts.empty() ? std::string() : out.Texts.front();
  return out;
}

// The type must describe what target points to, which GetPayload ensures by taking both from T.
// Decoding starts only if the body was read, so a body that is no JSON leaves the target
// untouched.
toolkit::Error WebContext::GetPayloadInto(const toolkit::TypeInfo* type, void* target) {
  if (!Request) return toolkit::Error(kNoRequest);
  const JsonBodyTree& body = JsonBody();
  toolkit::Error err = body.Err;
  if (!err) err = toolkit::DecodeValue(body.Tree, type, target);
  // The body is left out of the text: it may carry passwords.
  if (err) return toolkit::Error("Payload Decode Error: " + err.Text());
  return toolkit::Error();
}

toolkit::Error WebContext::GetFormsInto(const toolkit::TypeInfo* type, void* target) {
  if (!Request) return toolkit::Error(kNoRequest);
  // Collected afresh rather than taken from FormValues, because here a parse error has to reach
  // the caller. The order is the same: body fields first, then the URL query.
  Values all;
  std::string ct = ToLower(Request->Headers.Get("Content-Type"));
  if (ct.rfind("application/x-www-form-urlencoded", 0) == 0) {
    toolkit::Error e = ParseQuery(Request->Body, &all);
    if (e) return e;
  }
  if (Request->Multipart) {
    for (const auto& [k, vs] : Request->Multipart->Value)
      for (const auto& v : vs) all.emplace_back(k, v);
  }
  toolkit::Error e = ParseQuery(Request->RawQuery, &all);
  if (e) return e;
  // No value at all (a page opened without a query): a record reads "{}" and keeps what it holds.
  if (all.empty() && type && type->kind == toolkit::Kind::Struct && type->special == toolkit::Special::None)
    return toolkit::Error();
  toolkit::M m;
  for (const auto& [k, v] : all) {
    // The first value wins, so a body field takes precedence over a query value of the same name.
    if (m.Has(k)) continue;
    // A text that reads as a number enters the JSON as one: "12" becomes 12, while "abc" stays a
    // string.
    auto [f, ok] = toolkit::StringToFloat(v);
    if (ok) {
      m.Set(k, toolkit::Value(f));
    } else {
      m.Set(k, toolkit::Value(v));
    }
  }
  return toolkit::UnjsonInto(toolkit::Jsonify(toolkit::Value(m)), type, target);
}

MultipartResult WebContext::GetPayloadMultipart() {
  MultipartResult r;
  if (!Request) {
    r.Err = toolkit::Error(kNoRequest);
    return r;
  }
  // Tested before the missing form, so that a multipart body that failed to parse reports its own
  // reason and not a wrong content type.
  if (Request->MultipartError) {
    r.Err = toolkit::Error("Unable to parse: " + Request->MultipartError.Text());
    return r;
  }
  if (!Request->Multipart) {
    r.Err = toolkit::Error("Unable to parse: request Content-Type isn't multipart/form-data");
    return r;
  }
  // Both maps are copied, and the copied file entries still point to the same FileHeader objects
  // as the request's.
  r.Files = Request->Multipart->File;
  r.Values = Request->Multipart->Value;
  return r;
}

std::optional<Cookie> WebContext::Cookie(const std::string& name, const std::string& def) {
  return cookieStore_.Get(Request, name, def);
}

wefta::Cookie WebContext::SetCookie(const std::string& name, const std::string& value, int64_t expiresAfterSeconds) {
  return cookieStore_.Set(Request, name, value, expiresAfterSeconds);
}

std::map<std::string, wefta::Cookie> WebContext::Cookies() const { return cookieStore_.All(); }

std::string WebContext::SessionToken() { return CurrentSessionToken(); }

// Settles the session token: the one this context already has, else one from the request's cookies
// that the session table accepts, else a new one. Every path that gets past the early return also
// sets the cookie anew.
const std::string& WebContext::CurrentSessionToken() {
  const std::string& name = SessionCookieName();
  // Asked again within the request: the token and its cookie are already in place.
  if (!sessionToken_.empty() && cookieStore_.Holds(name, sessionToken_)) return sessionToken_;
  // Not empty when the token is known but the stored cookie no longer carries it; the same session
  // then goes on and only the cookie is written again.
  std::string token = sessionToken_;
  if (token.empty() && Request) {
    // Only a token this server issued and still holds is taken up; anything else gets a fresh one.
    VisitRequestCookies(Request->Headers, [&](std::string_view n, std::string_view v) {
      if (n != name) return false;
      std::string candidate(v);
      if (!SessionTable().Touch(candidate)) return false;
      token = std::move(candidate);
      return true;
    });
  }
  if (token.empty()) token = SessionTable().NewToken();
  sessionToken_ = token;
  // Inside the class the plain name Cookie means the method, hence the qualified type. The object
  // is a local copy, so the attributes set below count only once Store puts it back.
  wefta::Cookie c = cookieStore_.Set(Request, name, token, kSessionLifetimeSeconds);
  c.HttpOnly = true;
  c.SameSite = "Lax";
  // Browsers do not send a Secure cookie over plain HTTP, so setting it without TLS would lose the
  // session at the next request.
  c.Secure = Request && Request->TLS;
  cookieStore_.Store(c);
  return sessionToken_;
}

void WebContext::RenewSession(bool keepValues) {
  // When values are kept, SessionToken first settles the old session, which may mean issuing one.
  // Otherwise the old token is not looked up at all.
  std::string token = keepValues ? SessionTable().NewTokenFrom(SessionToken()) : SessionTable().NewToken();
  // Replacing the token also outdates the snapshot of the old session, because SessionValues
  // compares the token it was read for.
  sessionToken_ = token;
  wefta::Cookie c = cookieStore_.Set(Request, SessionCookieName(), token, kSessionLifetimeSeconds);
  c.HttpOnly = true;
  c.SameSite = "Lax";
  c.Secure = Request && Request->TLS;
  cookieStore_.Store(c);
}

std::string WebContext::PeerAddress() const {
  if (!Request) return std::string();
  const std::string& remote = Request->RemoteAddr;
  if (!remote.empty() && remote.front() == '[') {
    size_t close = remote.find(']');
    // For "[ab]:80" the bracket closes at 3, and two characters from position 1 give "ab". Without
    // a closing bracket the text is returned whole.
    return close == std::string::npos ? remote : remote.substr(1, close - 1);
  }
  // The last colon separates the port: in "host:80" it stands at 4, which leaves "host".
  size_t colon = remote.rfind(':');
  return colon == std::string::npos ? remote : remote.substr(0, colon);
}

const toolkit::M& WebContext::SessionValues() {
  const std::string& token = CurrentSessionToken();
  Sessions& table = SessionTable();
  // The snapshot is read again if none was taken yet, if the table was written since, or if the
  // context moved to another token.
  if (sessionValues_.IsNil() || sessionValuesWrites_ != table.Writes() || sessionValuesToken_ != token) {
    Sessions::Snapshot now = table.Read(token);
    // A session without values becomes an empty map, because nil stands for a snapshot never taken
    // and would cause a new read at every call.
    sessionValues_ = now.values.IsNil() ? toolkit::M() : std::move(now.values);
    // The count comes with the snapshot instead of from a second call of Writes(): a write between
    // the two would otherwise go unnoticed.
    sessionValuesWrites_ = now.writes;
    sessionValuesToken_ = token;
  }
  return sessionValues_;
}

toolkit::Value WebContext::Session(const std::string& key, const toolkit::Value& def) {
  return SessionValues().Get(key, def);
}

toolkit::Value WebContext::SessionStored(const std::string& key) {
  const toolkit::Value* v = SessionValues().Find(key);
  return v ? *v : toolkit::Value();
}

void WebContext::SetSession(const std::string& key, toolkit::Value value) {
  // The snapshot is not touched here; the table's count of writes makes the next reading fetch the
  // new value.
  SessionTable().Set(CurrentSessionToken(), key, std::move(value));
}

toolkit::Error WebContext::WriteCookie() {
  if (!Writer) return toolkit::Error();
  // Add and not Set, since each cookie needs a Set-Cookie header of its own. This has to run
  // before the headers are sent.
  for (const auto& [name, c] : cookieStore_.All()) Writer->Headers().Add("Set-Cookie", CookieHeader(c));
  return toolkit::Error();
}

toolkit::Error WebContext::Write(const toolkit::Value& v) {
  // The default is written back into Config, so the kind actually used can be read there
  // afterwards.
  if (Config.OutputType == 0) Config.OutputType = DefaultOutputType();
  switch (Config.OutputType.value) {
    case 2:
      return WriteError(WriteTemplate(v));
    case 100:
      return WriteError(WriteJson(v));
    case 10:
    case 1000:
      if (!Writer) return toolkit::Error();
      // Only a plain text goes out directly; a string value marked as special still needs
      // FormatValue.
      if (v.IsString() && v.GetSpecial() == toolkit::Special::None) {
        Writer->Write(v.Str());  // a text is its own formatting: no copy made first
      } else if (!v.IsAbsent()) {
        Writer->WriteOwned(toolkit::FormatValue(v));
      } else {
        for (auto& piece : bodyPieces_) Writer->WriteOwned(std::move(piece));
      }
      // The pieces were moved from or passed over in favour of a value; clearing them keeps a
      // second Write from using them.
      bodyPieces_.clear();
      return toolkit::Error();
    default:
      return toolkit::Error();
  }
}

void WebContext::SetBodyPieces(std::vector<std::string> pieces) { bodyPieces_ = std::move(pieces); }

toolkit::Error WebContext::WriteTemplate(const toolkit::Value& v) {
  if (Config.ViewName.empty())
    Config.ViewName = ToLower(Config.ControllerName) + "/" + ToLower(Config.MethodName) + ".html";
  // The settings lend their texts and include list to the render and get them back after it, rather
  // than copying them (an application's include list is a few dozen paths).
  struct Lent {
    ResponseConfig& c;
    TemplateRequest tr;
    // Swapping is its own inverse: the first call lends the five settings, the second in the
    // destructor returns them on every way out, the error return included. In between those fields
    // of Config hold the request's initial contents and must not be read.
    explicit Lent(ResponseConfig& config) : c(config) { Swap(); }
    ~Lent() { Swap(); }  // also when the render throws
    void Swap() {
      tr.viewsPath.swap(c.ViewsPath);
      tr.layout.swap(c.LayoutTemplate);
      tr.includeFiles.swap(c.IncludeFiles);
      tr.includeList.swap(c.IncludeList);
      tr.viewFile.swap(c.ViewName);
    }
  } lent(Config);
  TemplateRequest& tr = lent.tr;
  // AppName is not among the lent fields, so it can still be read here: "Shop" gives "/shop/", and
  // no name gives "/".
  tr.baseUrl = Config.AppName.empty() ? std::string("/") : "/" + ToLower(Config.AppName) + "/";
  tr.data = v;
  // The page goes to the connection as its pieces: the long runs of template text from the parsed
  // files where those hold them, and the text the render made, neither joined nor copied.
  auto [page, err] = RenderTemplatePieces(tr);
  if (err) return err;
  // The page is passed along with its pieces because they are a member of it.
  if (Writer) Writer->WriteHeld(page->pieces, page);
  return toolkit::Error();
}

toolkit::Error WebContext::WriteJson(const toolkit::Value& v) {
  auto [json, err] = toolkit::JsonMarshal(v);
  // Returns before any header is touched, so WriteError can still answer in plain text.
  if (err) return err;
  if (!Writer) return toolkit::Error();
  Writer->Headers().Set("Content-Type", "application/json; charset=utf-8");
  // The text goes as it is, and the line end behind it, so that a large answer is neither copied nor
  // grown by one byte.
  Writer->WriteOwned(std::move(json));
  Writer->Write("\n");
  return toolkit::Error();
}

toolkit::Error WebContext::WriteError(const toolkit::Error& err) {
  if (!err) return err;
  if (Server) {
    Server->Log()->Error(toolkit::Sprintf("%s %s Error: %s", Request ? Request->URL : std::string(),
                                          Request ? Request->RemoteAddr : std::string(), err.Text()));
  }
  // The answer is replaced only if no header has gone out or Discard succeeds; otherwise the error
  // is just logged and returned. The content type must be set before WriteHeader.
  if (Writer && (!Writer->HeaderSent() || Writer->Discard())) {
    Writer->Headers().Set("Content-Type", "text/plain; charset=utf-8");
    Writer->WriteHeader(500);
    Writer->Write("500 Internal Server Error\n");
  }
  return err;
}

void WebContext::Redirect(const std::string& location, int status) {
  // The qualifier is needed: the plain name would find this method instead of the free function.
  if (Writer) wefta::Redirect(*Writer, location, status);
}

}  // namespace wefta
