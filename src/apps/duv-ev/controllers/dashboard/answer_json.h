// The JSON answers of the dashboard's large screens (the initiative panels, the curtain chart), whose
// lists of initiative records run to tens of megabytes: the records are written by the shared JSON
// writer in runs on several threads, and the runs joined into the very text WebContext::WriteJson
// writes for the same value (keys of an object in byte order, the closing newline). The route hands
// the text on as its bytes with the JSON content type.
//
// Stateless; the records of the lists must not change while they are written.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

// A list's JSON text in runs of items, as the JSON writer writes the list: "[" the runs' items joined by
// commas "]".
class JsonListText {
 public:
  size_t Size() const;  // the length of the text
  void AppendTo(std::string& out) const;

 private:
  friend std::pair<std::vector<JsonListText>, toolkit::Error> JsonListsInParts(const std::vector<const toolkit::List*>&,
                                                                                unsigned, size_t);
  std::vector<std::string> runs_;  // each "[" items "]" as the writer gave it
};

// The JSON texts of the lists, in their order. The items of all lists are cut into runs of about `run`
// items (0: three runs per thread, so that lists of unequal lengths share the threads evenly) written
// on up to `threads` threads (0: a few, by the machine's cores). The writer's error of a run that fails.
std::pair<std::vector<JsonListText>, toolkit::Error> JsonListsInParts(const std::vector<const toolkit::List*>& lists,
                                                                      unsigned threads = 0, size_t run = 0);

// The JSON text of one value, as the JSON writer writes it; the writer's error.
std::pair<std::string, toolkit::Error> JsonOfValue(const toolkit::Value& v);

// One entry of an answer object: its key and its value's JSON text, or what appends that text (and about
// how long it is).
struct JsonAnswerEntry {
  std::string key;
  std::string json;
  std::function<void(std::string& out)> append;
  size_t size = 0;
};

// The JSON object of the entries, keys in byte order as the writer orders the keys of a map, with the
// newline WriteJson ends an answer with.
std::string JsonAnswerText(std::vector<JsonAnswerEntry> entries);

// Hands the text on as the request's answer: the JSON content type, the text as the bytes. The handler
// returns the value given.
toolkit::Value JsonTextAnswer(wefta::WebContext& k, std::string text);

}  // namespace duvev::controllers
