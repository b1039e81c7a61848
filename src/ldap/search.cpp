/*
 * Runs LDAP searches on a Connection and turns the answers into entries, referrals and controls. A
 * request is encoded and sent, then each message from its queue passes through DecodeResult to a
 * SearchResultHandler until a done message, a stop from the handler or an error ends the loop.
 * Search and SearchWithPaging build on that loop with SearchResult as the gathering handler;
 * paging repeats it with the server's cookie. Entries and attributes are held by shared pointers,
 * so a change to one shows through each holder.
 */
#include "ldap/search.h"

#include <cstdio>
#include <thread>

#include "ber/print.h"
#include "ldap/connection.h"
#include "ldap/describe.h"
#include "ldap/filter.h"
#include "ldap/internal.h"

namespace ldap {

namespace {

// Decodes one UTF-8 code point at s[i] (an invalid byte stands for itself).
uint32_t NextRune(std::string_view s, size_t* i) {
  auto b = static_cast<uint8_t>(s[*i]);
  // The top bits of the lead byte give the sequence length; 0 marks a byte that cannot start one,
  // such as a stray continuation byte from 0x80 to 0xBF.
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  // The length is checked against the rest of the text before a continuation byte is read, so a
  // sequence cut off at the end counts as an invalid byte. The index moves by at least one on each
  // path, which is what ends the loop in EqualFold.
  if (n <= 1 || *i + n > s.size()) {
    ++*i;
    // Invalid bytes map above 0x10FFFF, the last Unicode code point: a lone 0xE9 gives 0x1100E9
    // and cannot equal the letter U+00E9. Fold leaves such values as they are.
    return n == 1 ? b : 0x110000u + b;
  }
  // Keeps the payload bits of the lead byte. For 0xC3 0xA9 the mask is 0x1F and leaves 3; the
  // second byte adds 0x29, so the result is (3 << 6) | 0x29 = 0xE9.
  uint32_t c = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    auto x = static_cast<uint8_t>(s[*i + k]);
    if ((x & 0xC0) != 0x80) {
      // Just the lead byte is consumed, so the byte that broke the sequence is decoded afresh on
      // the next call.
      ++*i;
      return 0x110000u + b;
    }
    c = (c << 6) | (x & 0x3F);
  }
  *i += n;
  return c;
}

// Simple case folding to lower case for the scripts attribute names are written in.
uint32_t Fold(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Latin Extended-A pairs: even/odd except the ranges that start on odd code points.
    bool oddStart = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddStart ? (c % 2 == 1) : (c % 2 == 0)) return c + 1;
    return c;
  }
  // 0x3A2 is an unassigned code point in the middle of the Greek capitals.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  // These Cyrillic capitals lie 80 below their small letters instead of 32: 0x401 becomes 0x451.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// Linear search in which the first match wins if a name occurs twice. The result shares the stored
// attribute, so the Add methods can change it in place. A null index means the caller does not
// want the position; otherwise it is set whether or not there is a match.
std::shared_ptr<EntryAttribute> FindAttr(const std::vector<std::shared_ptr<EntryAttribute>>& attrs,
                                         std::string_view name, int* index) {
  for (size_t i = 0; i < attrs.size(); ++i) {
    if (EqualFold(attrs[i]->Name, name)) {
      if (index) *index = static_cast<int>(i);
      return attrs[i];
    }
  }
  if (index) *index = -1;
  return nullptr;
}

Error DecodeFailure() { return Error::New(ClientDecodeFailure, "Couldn't decode search result."); }

// Takes the packet's value only if it is text; otherwise the error names the type found and the
// output is left untouched.
Error TextOf(const ber::Packet& p, std::string* out) {
  if (const std::string* s = p.TextValue()) {
    *out = *s;
    return Error();
  }
  return Error::ValueMismatch(internal::TypeName(p.Value));
}

// One result message into a DiscreteSearchResult; a done message with a non-zero result code
// gives the result together with that code's error.
std::pair<DiscreteSearchResult, Error> DecodeResult(const ber::Packet& message) {
  DiscreteSearchResult r;
  // Children are read by position: the second is the operation, and a third, when present, holds
  // the controls.
  if (message.Children.size() < 2) return {r, DecodeFailure()};
  const ber::Packet& op = message.Children[1];
  switch (op.Tag) {
    case ApplicationSearchResultEntry: {
      // An entry holds its name and then its attribute list; each attribute in that list is again
      // a name followed by its values.
      if (op.Children.size() < 2) return {r, DecodeFailure()};
      auto entry = std::make_shared<Entry>();
      if (auto err = TextOf(op.Children[0], &entry->DN)) return {DiscreteSearchResult(), err};
      for (const auto& a : op.Children[1].Children) {
        if (a.Children.size() < 2) return {DiscreteSearchResult(), DecodeFailure()};
        auto attr = std::make_shared<EntryAttribute>();
        if (auto err = TextOf(a.Children[0], &attr->Name)) return {DiscreteSearchResult(), err};
        for (const auto& v : a.Children[1].Children) {
          std::string value;
          if (auto err = TextOf(v, &value)) return {DiscreteSearchResult(), err};
          attr->Values.push_back(std::move(value));
        }
        // An attribute without values is kept too, which is the usual shape when the request asked
        // for types only.
        entry->Attributes.push_back(std::move(attr));
      }
      r.SearchResultType = SearchResultEntry;
      r.Entry = std::move(entry);
      return {r, Error()};
    }
    case ApplicationSearchResultDone: {
      r.SearchResultType = SearchResultDone;
      auto [code, text] = getResultCode(message);
      if (code != LDAPResultSuccess) return {r, Error::New(code, text)};
      if (message.Children.size() == 3) {
        // The message is const, so the controls are copied to give the decoders elements they may
        // modify.
        ber::Packet controls = message.Children[2];
        for (auto& c : controls.Children) {
          if (c.Children.empty()) return {DiscreteSearchResult(), DecodeFailure()};
          std::string type;
          if (auto err = TextOf(c.Children[0], &type)) return {DiscreteSearchResult(), err};
          ControlDecoder decode = FindControlDecoder(type);
          // A control type without a decoder is logged and skipped, so the search still counts as
          // successful.
          if (!decode) {
            internal::LogLine("Couldn't decode Control : " + type);
            continue;
          }
          auto [control, derr] = decode(c);
          (void)derr;
          // A decoder may give no control object; the list then simply lacks that control, so its
          // readers need no null check.
          if (control) r.Controls.push_back(std::move(control));
        }
      }
      return {r, Error()};
    }
    case ApplicationSearchResultReference: {
      r.SearchResultType = SearchResultReference;
      for (const auto& c : op.Children) {
        std::string uri;
        if (auto err = TextOf(c, &uri)) return {DiscreteSearchResult(), err};
        r.Referrals.push_back(std::move(uri));
      }
      return {r, Error()};
    }
    default:
      return {DiscreteSearchResult(), DecodeFailure()};
  }
}

// The server reads these fields by position, so the order of the AppendChild calls is part of the
// protocol and must not change.
std::pair<ber::Packet, Error> EncodeSearchRequest(const SearchRequest& req) {
  ber::Packet p = ber::Encode(ber::ClassApplication, ber::TypeConstructed, ApplicationSearchRequest, std::monostate{},
                              "Search Request");
  p.AppendChild(ber::NewString(ber::ClassUniversal, ber::TypePrimitive, ber::TagOctetString, req.BaseDN, "Base DN"));
  p.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagEnumerated, req.Scope, "Scope"));
  p.AppendChild(
      ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagEnumerated, req.DerefAliases, "Deref Aliases"));
  p.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagInteger, req.SizeLimit, "Size Limit"));
  p.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagInteger, req.TimeLimit, "Time Limit"));
  p.AppendChild(ber::NewBoolean(ber::ClassUniversal, ber::TypePrimitive, ber::TagBoolean, req.TypesOnly, "Types Only"));
  auto [filter, err] = CompileFilter(req.Filter);
  // A filter that does not compile stops here, before anything has been sent.
  if (err) return {ber::Packet(), err};
  p.AppendChild(std::move(filter));
  // The list is appended even when empty, because the field is mandatory; in LDAP an empty list
  // asks for all user attributes.
  ber::Packet attrs =
      ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "Attributes");
  for (const auto& a : req.Attributes) {
    attrs.AppendChild(ber::NewString(ber::ClassUniversal, ber::TypePrimitive, ber::TagOctetString, a, "Attribute"));
  }
  p.AppendChild(std::move(attrs));
  return {std::move(p), Error()};
}

// Runs a callable when the scope ends, so SearchWithHandler can return from many places without
// repeating its cleanup.
template <class F>
struct Finally {
  F f;
  ~Finally() { f(); }
};
template <class F>
Finally(F) -> Finally<F>;

}  // namespace

std::string ScopeString(Scope s) {
  switch (s) {
    case ScopeBaseObject: return "ScopeBaseObject";
    case ScopeSingleLevel: return "ScopeSingleLevel";
    case ScopeWholeSubtree: return "ScopeWholeSubtree";
  }
  // A value outside the named ones prints as its number, for example "Scope(7)".
  return "Scope(" + std::to_string(s) + ")";
}

std::string DerefString(Deref d) {
  switch (d) {
    case NeverDerefAliases: return "NeverDerefAliases";
    case DerefInSearching: return "DerefInSearching";
    case DerefFindingBaseObj: return "DerefFindingBaseObj";
    case DerefAlways: return "DerefAlways";
  }
  return "Deref(" + std::to_string(d) + ")";
}

std::string SearchResultTypeString(SearchResultType t) {
  switch (t) {
    case SearchResultEntry: return "SearchResultEntry";
    case SearchResultDone: return "SearchResultDone";
    case SearchResultReference: return "SearchResultReference";
  }
  return "SearchResultType(" + std::to_string(t) + ")";
}

// Each side advances by its own sequence length, so equal names may differ in byte count. Both
// must be used up at the end: "cn" against "cnx" stops with one letter left over and is unequal.
bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (Fold(NextRune(a, &i)) != Fold(NextRune(b, &j))) return false;
  }
  return i == a.size() && j == b.size();
}

std::vector<std::string> Entry::GetAttributeValues(std::string_view name) const {
  auto a = FindAttr(Attributes, name, nullptr);
  return a ? a->Values : std::vector<std::string>();
}

std::string Entry::GetAttributeValue(std::string_view name) const {
  auto a = FindAttr(Attributes, name, nullptr);
  // An attribute can be present with no values, so a found name alone does not allow front().
  return a && !a->Values.empty() ? a->Values.front() : std::string();
}

int Entry::GetAttributeIndex(std::string_view name) const {
  int index = -1;
  FindAttr(Attributes, name, &index);
  return index;
}

void Entry::AddAttributeValue(std::string_view name, std::string value) {
  if (value.empty()) return;
  // A match keeps the stored spelling of the name: adding under "CN" to an attribute "cn" leaves
  // "cn". Copies of an Entry share their attribute objects, so they see the new value as well.
  if (auto a = FindAttr(Attributes, name, nullptr)) {
    a->Values.push_back(std::move(value));
    return;
  }
  auto a = std::make_shared<EntryAttribute>();
  a->Name = std::string(name);
  a->Values.push_back(std::move(value));
  Attributes.push_back(std::move(a));
}

void Entry::AddAttributeValues(std::string_view name, const std::vector<std::string>& values) {
  if (values.empty()) return;
  if (auto a = FindAttr(Attributes, name, nullptr)) {
    // The argument must not be this attribute's own Values list, since a vector cannot insert a
    // range taken from itself.
    a->Values.insert(a->Values.end(), values.begin(), values.end());
    return;
  }
  auto a = std::make_shared<EntryAttribute>();
  a->Name = std::string(name);
  a->Values = values;
  Attributes.push_back(std::move(a));
}

std::string Entry::String() const {
  std::string out = "dn: " + DN + "\n";
  for (const auto& a : Attributes) {
    // An attribute without values leaves no line in the text.
    for (const auto& v : a->Values) out += a->Name + ": " + v + "\n";
  }
  return out;
}

// Sorts a result into the matching list and never asks to stop, so the search runs on to its done
// message or an error. The entry is shared with the result, not copied.
std::pair<bool, Error> SearchResult::ProcessDiscreteResult(DiscreteSearchResult& result, ConnectionInfo&) {
  switch (result.SearchResultType) {
    case SearchResultEntry:
      Entries.push_back(result.Entry);
      break;
    case SearchResultDone:
      Controls.insert(Controls.end(), result.Controls.begin(), result.Controls.end());
      break;
    case SearchResultReference:
      Referrals.insert(Referrals.end(), result.Referrals.begin(), result.Referrals.end());
      break;
    default:
      break;
  }
  return {false, Error()};
}

std::string SearchResult::String() const {
  std::string out;
  for (const auto& e : Entries) out += e->String();
  return out;
}

// On an error the result still holds whatever arrived before it, so callers should look at both
// halves of the pair.
std::pair<SearchResult, Error> Connection::Search(const SearchRequest& request) {
  SearchResult result;
  Error err = SearchWithHandler(request, result, nullptr);
  return {std::move(result), err};
}

Error Connection::SearchWithHandler(const SearchRequest& request, SearchResultHandler& handler,
                                    std::shared_ptr<ErrorChannel> errorChan) {
  // Each return of this method goes through here, so a given channel is sent one outcome per call,
  // success included. The send runs in its own thread so that a slow receiver cannot hold up the
  // search; the captured pointer keeps the channel alive until then.
  auto report = [&](Error e) {
    if (errorChan) std::thread([errorChan, e] { errorChan->Send(e); }).detach();
    return e;
  };
  auto [id, ok] = nextMessageID();
  if (!ok) return report(Error::New(ClientConnectionClosed, "MessageID channel is closed."));
  auto [op, eerr] = EncodeSearchRequest(request);
  if (eerr) return report(eerr);
  auto [env, berr] = requestBuildPacket(id, std::move(op), request.Controls);
  if (berr) return report(berr);
  if (Debug) ber::PrintPacket(*env);
  auto [q, serr] = sendMessage(env);
  if (serr) return report(serr);
  if (!q) return report(Error::New(ClientTransportFailure, "Could not send message"));
  // Set up only once there is a queue, so finishMessage runs on each return below and on none
  // above.
  Finally done{[&] { finishMessage(id); }};
  ConnectionInfo info{this, id};
  for (;;) {
    if (Debug) std::printf("%lld: waiting for response\n", static_cast<long long>(id));
    std::shared_ptr<ber::Packet> msg;
    // The timeout applies to each wait, not to the whole search: a search with many entries may
    // run far longer than one timeout.
    ReceiveStatus st = q->ReceiveFor(std::chrono::nanoseconds(EffectiveReadTimeout().ns), &msg);
    if (Debug) {
      std::printf("%lld: got response %p, %s\n", static_cast<long long>(id), static_cast<void*>(msg.get()),
                  st == ReceiveStatus::Ok ? "true" : "false");
    }
    if (st == ReceiveStatus::TimedOut) {
      // A true answer from Abandon counts as its failure and selects the text that names both
      // problems.
      if (AbandonMessageOnReadTimeout && Abandon(id)) {
        return report(Error::New(ClientTransportFailure, "Timeout waiting for Message and error on Abandon"));
      }
      return report(Error::New(ClientTransportFailure, "Timeout waiting for Message"));
    }
    if (st == ReceiveStatus::Closed) return report(Error::New(ClientConnectionClosed, "Response Channel Closed"));
    if (!msg) return report(Error::New(ClientTransportFailure, "Could not retrieve message"));
    if (Debug) {
      if (auto derr = addLDAPDescriptions(*msg)) return report(derr);
      ber::PrintPacket(internal::MaskedForPrint(*msg));
    }
    auto [result, rerr] = DecodeResult(*msg);
    // A done message with a failing code leaves here, so the handler sees a done result only for a
    // successful search.
    if (rerr) return report(rerr);
    auto [stop, herr] = handler.ProcessDiscreteResult(result, info);
    if (herr) return report(herr);
    // A stop from the handler ends the search as a success, just as the done message does.
    if (result.SearchResultType == SearchResultDone || stop) return report(Error());
  }
}

// Repeats the search until the server returns an empty cookie. With a size of 500 and 1200
// matches, a server that fills its pages is asked three times, for 500, 500 and 200 entries.
std::pair<SearchResult, Error> Connection::SearchWithPaging(SearchRequest& request, uint32_t pagingSize) {
  auto paging = std::make_shared<ControlPaging>(pagingSize);
  // The request shares this control object, so setting the cookie below changes what the next
  // round sends. The control stays in the caller's request afterwards.
  request.AddControl(paging);
  SearchResult all;
  for (int page = 0;; ++page) {
    SearchResult result;
    // Pages are merged only after they succeed, so an error returns the earlier pages without the
    // part of the failed one.
    if (Error err = SearchWithHandler(request, result, nullptr)) return {std::move(all), err};
    all.Entries.insert(all.Entries.end(), result.Entries.begin(), result.Entries.end());
    all.Referrals.insert(all.Referrals.end(), result.Referrals.begin(), result.Referrals.end());
    all.Controls.insert(all.Controls.end(), result.Controls.begin(), result.Controls.end());
    auto [index, control] = FindControl(result.Controls, ControlTypePaging);
    if (!control) {
      // A missing control on the first page means the server ignored paging and its answer stands
      // as the whole result. On a later page there is no cookie to go on with, so it is an error.
      if (page == 0) {
        if (Debug) std::printf("Requested paging but no control returned, control unsupported.\n");
        return {std::move(all), Error()};
      }
      return {std::move(all), Error::New(ClientControlMissing, "Expected paging Control, it was not found.")};
    }
    auto returned = std::dynamic_pointer_cast<ControlPaging>(control);
    if (!returned) {
      return {std::move(all), Error::Plain("type assertion *ControlPaging for " + control->String() + " failed!")};
    }
    paging->SetCookie(returned->Cookie);
    // An empty cookie is the server's sign that no page is left.
    if (paging->Cookie.empty()) return {std::move(all), Error()};
  }
}

}  // namespace ldap
