// Sealed session handles: what opens, what does not, and where the key comes from.
#include "apps/shared/session_handles.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

namespace appshared {
namespace {

// Has 32 characters. The length matters: its first 31 alone are refused as a key further down.
const std::string kKey = "0123456789abcdef0123456789ABCDEF";
const std::string kSessionID = "Qm7-TzK2_pLw9xRv4nY8sD3fH6jB1cVa";

// Sets or removes the handle key variable for one test and restores it afterwards.
class HandleKeyVariable {
 public:
  // The old value is copied before the variable changes, because the pointer from getenv may not
  // survive setenv. had_ keeps a variable that was unset apart from one that was set but empty. A
  // null value removes the variable.
  explicit HandleKeyVariable(const char* value) {
    if (const char* old = ::getenv(kSessionHandleKeyVariable)) old_ = old, had_ = true;
    if (value) ::setenv(kSessionHandleKeyVariable, value, 1);
    else ::unsetenv(kSessionHandleKeyVariable);
  }
  // Runs also when an ASSERT leaves the test early, so a changed key does not reach the tests that
  // follow.
  ~HandleKeyVariable() {
    if (had_) ::setenv(kSessionHandleKeyVariable, old_.c_str(), 1);
    else ::unsetenv(kSessionHandleKeyVariable);
  }

 private:
  std::string old_;
  bool had_ = false;
};

// Collects log lines as pairs of type and text. The sink points back at this object, which
// therefore has to outlive every use of it.
struct Logged {
  std::vector<std::pair<std::string, std::string>> lines;
  SessionHandles::LogSink Sink() {
    return [this](const std::string& type, const std::string& text) { lines.emplace_back(type, text); };
  }
};

// Uses EXPECT because ASSERT needs a function that returns void. After a failure the test goes on
// with whatever handle came back.
std::string Sealed(const SessionHandles& h, const std::string& app, const std::string& id) {
  auto [handle, err] = h.Seal(app, id);
  EXPECT_FALSE(err) << err.Text();
  return handle;
}

TEST(SessionHandles, SealThenOpenGivesTheIdBack) {
  SessionHandles h(kKey);
  std::string one = Sealed(h, "duv-ev", kSessionID);
  std::string two = Sealed(h, "duv-ev", kSessionID);
  // Sealing the same id twice gives different handles, so comparing handles does not tell whether
  // they belong to one session.
  EXPECT_NE(one, two);
  for (const std::string& handle : {one, two}) {
    EXPECT_EQ(handle.find(kSessionID), std::string::npos);
    auto [id, err] = h.Open("duv-ev", handle);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(id, kSessionID);
  }
  // An empty id can be sealed and opened. Since a failed Open gives an empty id too, a caller must
  // look at the error and not at the id.
  auto [empty, eerr] = h.Open("duv-ev", Sealed(h, "duv-ev", ""));
  EXPECT_FALSE(eerr);
  EXPECT_EQ(empty, "");
}

TEST(SessionHandles, OnlyTheSameKeyAndApplicationOpen) {
  SessionHandles h(kKey);
  std::string handle = Sealed(h, "duv-ev", kSessionID);
  std::string changed = handle;
  // The character in the middle is sure to change: a 0 becomes 1, anything else becomes 0.
  changed[changed.size() / 2] = changed[changed.size() / 2] == '0' ? '1' : '0';
  // This key is as long as kKey, so the handle fails for the key's content and not for its length.
  std::string otherKeyHandle = Sealed(SessionHandles("ABCDEF0123456789abcdef0123456789"), "duv-ev", kSessionID);
  struct Case {
    const char* what;
    std::string application;
    std::string text;
  } cases[] = {
      {"one changed digit", "duv-ev", changed},
      {"another application", "web-cb", handle},
      {"an application whose name starts alike", "duv", handle},
      {"sealed under another key", "duv-ev", otherKeyHandle},
      {"no handle at all", "duv-ev", "not a handle"},
      {"the session id itself", "duv-ev", kSessionID},
      {"empty", "duv-ev", ""},
      {"cut short", "duv-ev", handle.substr(0, handle.size() - 2)},
  };
  for (const Case& c : cases) {
    auto [id, err] = h.Open(c.application, c.text);
    EXPECT_TRUE(err) << c.what;
    // All cases give the same text and an empty id, so the answer does not tell a wrong key from a
    // wrong application or a damaged handle. The case \"duv\" shows that the application name
    // counts as a whole.
    EXPECT_EQ(err.Text(), "invalid session handle") << c.what;
    EXPECT_EQ(id, "") << c.what;
  }
}

TEST(SessionHandles, TheVariableKeepsHandlesAcrossARestart) {
  HandleKeyVariable set(kKey.c_str());
  Logged log;
  // Two objects made from the same variable play the process before and after a restart.
  SessionHandles before = SessionHandles::FromEnvironment(log.Sink());
  SessionHandles after = SessionHandles::FromEnvironment(log.Sink());
  EXPECT_TRUE(log.lines.empty());
  auto [id, err] = after.Open("duv-ev", Sealed(before, "duv-ev", kSessionID));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(id, kSessionID);
}

TEST(SessionHandles, WithoutTheVariableEachStartDrawsItsOwnKey) {
  HandleKeyVariable unset(nullptr);
  Logged log;
  SessionHandles before = SessionHandles::FromEnvironment(log.Sink());
  SessionHandles after = SessionHandles::FromEnvironment(log.Sink());
  // One line for each drawn key. The ASSERT protects the reads of the first line below.
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].first, "INFO");
  EXPECT_NE(log.lines[0].second.find("until a restart"), std::string::npos) << log.lines[0].second;
  std::string handle = Sealed(before, "duv-ev", kSessionID);
  // The drawn keys differ, so a handle from one start does not open in the next, while the object
  // that sealed it still opens it.
  EXPECT_TRUE(after.Open("duv-ev", handle).second);
  EXPECT_EQ(before.Open("duv-ev", handle).first, kSessionID);
}

TEST(SessionHandles, AKeyOfAnotherLengthIsWarnedAboutAndNotUsed) {
  // One character short of a usable key.
  const std::string shortKey = kKey.substr(0, 31);
  HandleKeyVariable set(shortKey.c_str());
  Logged log;
  SessionHandles drawn = SessionHandles::FromEnvironment(log.Sink());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].first, "WARNING");
  // The warning names the variable, so that an operator knows what to correct.
  EXPECT_NE(log.lines[0].second.find(kSessionHandleKeyVariable), std::string::npos);
  EXPECT_NE(log.lines[0].second.find("until a restart"), std::string::npos);
  EXPECT_EQ(log.lines[0].second.find(shortKey), std::string::npos);  // the key text is never logged
  // The refused key does not stop the start: a drawn key takes its place and seals and opens as
  // usual.
  std::string handle = Sealed(drawn, "duv-ev", kSessionID);
  EXPECT_EQ(drawn.Open("duv-ev", handle).first, kSessionID);
  // Not the 31 characters padded or cut into a key: a sealer of the given text cannot open it.
  EXPECT_TRUE(SessionHandles(shortKey + "0").Open("duv-ev", handle).second);
}

}  // namespace
}  // namespace appshared
