// The logic both versions of the access control share, written once over a version's traits:
//
//   struct Traits {
//     using User = ...; using Group = ...; using Access = ...; using Session = ...; using Token = ...;
//     static acl::detail::Store& Store();
//     static constexpr bool kMenuUserByApplication = ...;  // menus with "application" need a group of it
//   };
//
// Private to the access control: included by the versions' own .cpp files only. Every function works
// on the version's store and keeps no state of its own; all may run from any number of threads.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "acl/common/menu_tree.h"
#include "acl/common/password.h"
#include "acl/common/session_slides.h"
#include "acl/common/store.h"
#include "dalven/filter.h"
#include "dalven/stamped_answers.h"
#include "orm/v1/data_context.h"
#include "toolkit/compare.h"
#include "toolkit/convert.h"
#include "toolkit/format.h"
#include "toolkit/random.h"

namespace acl::detail {

template <class V>
struct Engine {
  using User = typename V::User;
  using Group = typename V::Group;
  using Access = typename V::Access;
  using Session = typename V::Session;
  using Token = typename V::Token;

  static Store& S() { return V::Store(); }
  static toolkit::Time Now() { return S().Now(); }

  // ---- users ----

  static std::string getlastpassword(const std::string& userId) {
    User u;
    if (S().FindByID(orm::v1::Ref(u), userId)) return "";
    return u.Password;
  }

  // Saves a user of the version keeping the stored password: the record's Password is set to it, the
  // write never touches the stored key, and a new record is stored with an empty one.
  static toolkit::Error SaveUser(User& u) {
    u.Password = getlastpassword(u.ID);
    SaveKeys keys;
    keys.keep = {"password"};
    keys.onInsert = toolkit::M{{"password", ""}};
    return S().Save(orm::v1::Ref(u), keys);
  }

  static bool IsUserExist(const toolkit::Value& loginId) {
    User probe;
    return S().Exists(&probe, dalven::Eq("loginid", loginId));
  }

  static toolkit::Error FindUserByLoginIDAndApp(const orm::v1::ModelRef& o, const toolkit::Value& id,
                                                const std::string& app) {
    const std::string prefix = "Acl.FindUserByLoginIDAndApp: ";
    Group probe;
    auto [cur, err] = S().Find(&probe, dalven::Eq("applications", app), toolkit::M::Nil());
    if (err) return toolkit::Error(prefix + err.Text());
    std::vector<Group> groups;
    auto ferr = cur->Fetch(&groups, 0, false);
    cur->Close();
    if (ferr) return toolkit::Error(prefix + ferr.Text());
    toolkit::List ids;
    for (const auto& g : groups) ids.push_back(g.ID);
    return S().FindFirst(o, dalven::And(dalven::Eq("loginid", id), dalven::InList("groups", ids)), prefix);
  }

  static toolkit::Error AddToGroup(User& u, const std::string& groupId) {
    Group g;
    if (auto err = S().FindByID(orm::v1::Ref(g), groupId)) return toolkit::Error("Acl.UserAddToGroup: " + err.Text());
    if (!toolkit::HasMember(toolkit::Value(u.Groups), toolkit::Value(g.ID))) u.Groups.push_back(g.ID);
    return {};
  }

  static toolkit::Error RemoveFromGroup(User& u, const std::string& groupId) {
    Group g;
    if (auto err = S().FindByID(orm::v1::Ref(g), groupId)) return toolkit::Error("Acl.UserAddToGroup: " + err.Text());
    auto [found, index] = toolkit::MemberIndex(toolkit::Value(u.Groups), toolkit::Value(g.ID));
    if (found) u.Groups.erase(u.Groups.begin() + index);
    return {};
  }

  // ---- passwords ----

  // Stores a new hash of the password on the user, writing that one key only.
  static toolkit::Error WritePassword(const std::string& userId, const std::string& password) {
    auto [matched, err] = S().UpdateOne(User().TableName(), toolkit::M{{"_id", userId}},
                                        toolkit::M{{"password", HashPassword(password)}});
    if (err) return err;
    if (matched == 0) return toolkit::Error("User not found");
    return {};
  }

  // After a login with a stored hash of an older form: stores the password anew, unless the stored
  // hash changed meanwhile. A failure leaves the older hash, which keeps working.
  static void UpgradePassword(const std::string& userId, const std::string& stored, const std::string& password) {
    S().UpdateOne(User().TableName(), toolkit::M{{"_id", userId}, {"password", stored}},
                  toolkit::M{{"password", HashPassword(password)}});
  }

  // The user of the id for a password change: "Found Error : ..." or "User not found".
  static toolkit::Error ReadUser(const std::string& userId, User* u) {
    if (auto err = S().FindByID(orm::v1::Ref(*u), userId)) return toolkit::Error("Found Error : " + err.Text());
    if (u->ID.empty()) return toolkit::Error("User not found");
    return {};
  }

  static toolkit::Error ChangePassword(const std::string& userId, const std::string& passwd) {
    User u;
    if (auto err = ReadUser(userId, &u)) return err;
    if (auto err = WritePassword(u.ID, passwd)) return toolkit::Error("Acl.ChangePassword: " + err.Text());
    return {};
  }

  static toolkit::Error ChangePasswordFromOld(const std::string& userId, const std::string& passwd,
                                              const std::string& old) {
    User u;
    if (auto err = ReadUser(userId, &u)) return err;
    if (!CheckPassword(old, u.Password).match) return toolkit::Error("Acl.ChangePassword: Password not matched");
    if (auto err = WritePassword(u.ID, passwd)) return toolkit::Error("Acl.ChangePassword: " + err.Text());
    return {};
  }

  static std::pair<Token, toolkit::Error> GetToken(const std::string& userId, const std::string& purpose) {
    auto [ctx, cerr] = S().Context();
    if (cerr) return {Token(), toolkit::Error("Acl.GetToken: " + cerr.Text())};
    Token probe;
    auto [cur, err] = ctx->FindRef(
        &probe, toolkit::M{{"where", toolkit::Value(dalven::Filters{dalven::And(dalven::Eq("userid", userId),
                                                                                dalven::Eq("purpose", purpose))})},
                           {"order", toolkit::Value(std::vector<std::string>{"-expired"})}});
    if (err) return {Token(), toolkit::Error("Acl.GetToken: " + err.Text())};
    std::vector<Token> tokens;
    auto ferr = cur->Fetch(&tokens, 0, false);
    cur->Close();
    if (ferr) return {Token(), toolkit::Error("Acl.GetToken: " + ferr.Text())};
    toolkit::Time now = Now();
    toolkit::Error last;
    for (auto& t : tokens) {
      if (t.Expired.Before(now)) {
        last = toolkit::Error("Token has been expired");
        continue;
      }
      if (!t.Claimed.IsZero()) {
        last = toolkit::Error("Token has been claimed");
        continue;
      }
      return {t, {}};
    }
    return {Token(), last};
  }

  static toolkit::Error CreateToken(const std::string& userId, const std::string& purpose, toolkit::Duration validity) {
    Token t;
    t.ID = toolkit::RandomString(32);
    t.UserID = userId;
    t.Created = Now().UTC();
    t.Expired = Now().UTC().Add(validity);
    t.Purpose = purpose;
    return S().Save(orm::v1::Ref(t));
  }

  // Claims the stored token once: only while it is unclaimed and not expired.
  static bool Claim(Token& t) {
    toolkit::Time now = Now().UTC();
    auto [matched, err] = S().UpdateOne(
        t.TableName(),
        toolkit::M{{"_id", t.ID}, {"claimed", toolkit::Time()}, {"expired", toolkit::M{{"$gte", now}}}},
        toolkit::M{{"claimed", now}});
    if (err || matched == 0) return false;
    t.Claimed = now;
    return true;
  }

  // Undoes this process's claim after the password could not be written.
  static void Unclaim(const Token& t) {
    S().UpdateOne(t.TableName(), toolkit::M{{"_id", t.ID}, {"claimed", t.Claimed}},
                  toolkit::M{{"claimed", toolkit::Time()}});
  }

  static toolkit::Error ChangePasswordToken(const std::string& userId, const std::string& passwd,
                                            const std::string& tokenid) {
    auto [t, err] = GetToken(userId, "ChangePassword");
    if (err) return toolkit::Error("Get token found : " + err.Text());
    if (t.ID.empty() || t.ID != tokenid) return toolkit::Error("Token is not match");
    User u;
    if (auto uerr = ReadUser(userId, &u)) return uerr;
    if (!Claim(t)) return toolkit::Error("Get token found : Token has been claimed");
    if (auto werr = WritePassword(u.ID, passwd)) {
      Unclaim(t);
      return toolkit::Error("Acl.ChangePassword: " + werr.Text());
    }
    return {};
  }

  struct Reset {
    std::string userid;
    std::string tokenid;
    toolkit::Error err;
  };

  static Reset ResetPasswordByParam(const std::string& param, const std::string& itype) {
    User u;
    toolkit::Error lerr = itype == "loginid"
                              ? S().FindFirst(orm::v1::Ref(u), dalven::Eq("loginid", param), "Acl.FindUserByLoginId: ")
                              : S().FindFirst(orm::v1::Ref(u), dalven::Eq("email", param), "Acl.FindUserByEmail: ");
    if (lerr) {
      if (lerr.Text().find("Not found") != std::string::npos) return {"", "", toolkit::Error("Username not found")};
      return {"", "", toolkit::Error("Found error : " + lerr.Text())};
    }
    if (u.ID.empty()) return {"", "", toolkit::Error("Username not found")};
    if (u.LoginType != 0) return {u.ID, "", toolkit::Error("Only login type basic permited to change")};
    {
      auto [t, terr] = GetToken(u.ID, "ChangePassword");
      if (!t.ID.empty() && !terr) return {u.ID, t.ID, {}};
    }
    if (CreateToken(u.ID, "ChangePassword", S().ExpiredDuration()))
      return {u.ID, "", toolkit::Error("Reset password failed to create token")};
    auto [t, terr] = GetToken(u.ID, "ChangePassword");
    if (terr) return {u.ID, "", toolkit::Error("Reset password failed to get token")};
    return {u.ID, t.ID, {}};
  }

  // ---- sessions ----

  static std::pair<std::string, toolkit::Error> NewSession(const User& u) {
    Session s;
    s.ID = toolkit::RandomString(32);
    s.UserID = u.ID;
    s.LoginID = u.LoginID;
    s.Created = Now().UTC();
    s.Expired = Now().UTC().Add(S().ExpiredDuration());
    if (auto err = S().Save(orm::v1::Ref(s))) return {"", err};
    return {s.ID, {}};
  }

  // The session's expiry as this process knows it: slid in memory, or as stored.
  static toolkit::Time CurrentExpiry(const Session& s) { return S().Slides().Current(s.ID, s.Expired); }

  // Extends an active session by one lifetime from now; false for an expired one (Expired before now).
  // The new expiry is kept in memory; the store is written only when its expiry would lag more than
  // the store's slide write lag behind, and then only while it still holds the expiry read (a logout
  // or another process's write in between wins). A failed write still answers true.
  static bool Slide(Session& s) { return SlideExpiry(s.ID, &s.Expired); }

  // Slide on the session's id and its expiry as read (*expired: the expiry it was slid to).
  static bool SlideExpiry(const std::string& id, toolkit::Time* expired) {
    SessionSlides& slides = S().Slides();
    toolkit::Time now = S().NowUTC();
    for (int attempt = 0;; ++attempt) {
      toolkit::Time current = slides.Current(id, *expired);
      if (current.Before(now)) {
        slides.Forget(id);
        return false;
      }
      toolkit::Time next = toolkit::Time::UnixMilli(now.UTC().Add(S().ExpiredDuration()).UnixMilliSec());
      const int64_t lag = next.Sub(*expired).ns;
      if ((lag < 0 ? -lag : lag) <= S().SlideWriteLag().ns || attempt == 2) {
        slides.Set(id, *expired, next, now);
        *expired = next;
        return true;
      }
      auto [matched, err] = S().UpdateOne(SessionTable(), toolkit::M{{"_id", id}, {"expired", *expired}},
                                          toolkit::M{{"expired", next}});
      if (err) {
        slides.Set(id, *expired, next, now);
        *expired = next;
        return true;
      }
      if (matched == 1) {
        slides.Set(id, next, next, now);
        *expired = next;
        return true;
      }
      // The stored expiry changed since it was read: read it again and decide on that.
      Session fresh;
      if (S().FindByID(orm::v1::Ref(fresh), id) || fresh.ID.empty()) {
        slides.Forget(id);
        return false;
      }
      *expired = fresh.Expired;
    }
  }

  // The sessions' table.
  static const std::string& SessionTable() {
    static const std::string table = Session().TableName();
    return table;
  }

  // The stored session of the id as a check reads it: kept from the last read while the sessions are
  // not written (a logout, a new session or a stored slide reads it anew), shared rather than copied;
  // none when it cannot be read.
  static std::shared_ptr<const Session> KeptSession(const std::string& sessionid) {
    static dalven::StampedAnswers<std::shared_ptr<const Session>> kept;
    auto row = kept.Get(sessionid, S().TableStamp(SessionTable()), [&]() -> std::optional<std::shared_ptr<const Session>> {
      auto read = std::make_shared<Session>();
      if (S().FindByID(orm::v1::Ref(*read), sessionid)) return std::nullopt;
      return std::shared_ptr<const Session>(std::move(read));
    });
    return row ? *row : nullptr;
  }

  static bool IsSessionIDActive(const std::string& sessionid) {
    std::shared_ptr<const Session> row = KeptSession(sessionid);
    if (!row) return false;
    toolkit::Time expired = row->Expired;
    return SlideExpiry(row->ID, &expired);
  }

  static std::pair<std::string, toolkit::Error> FindUserBySessionID(const std::string& sessionid) {
    Session s;
    if (auto err = S().FindByID(orm::v1::Ref(s), sessionid)) return {"", err};
    if (!Slide(s)) return {"", toolkit::Error("Session has been expired")};
    User u;
    if (auto err = S().FindByID(orm::v1::Ref(u), s.UserID))
      return {"", toolkit::Error("Find user by id found : " + err.Text())};
    return {u.ID, {}};
  }

  static toolkit::Error Logout(const std::string& sessionid) {
    Session s;
    if (auto err = S().FindByID(orm::v1::Ref(s), sessionid))
      return toolkit::Error("Get session, Found error : " + err.Text());
    if (s.ID.empty()) return toolkit::Error("Session id not found");
    toolkit::Time now = Now();
    if (now.After(CurrentExpiry(s))) return toolkit::Error("Session id is expired");
    s.Expired = now.UTC();
    S().Slides().Forget(s.ID);
    if (auto err = S().Save(orm::v1::Ref(s))) return toolkit::Error("Save session, Found error : " + err.Text());
    S().Slides().Forget(s.ID);  // a check that ran meanwhile remembers the expiry it read; drop that too
    return {};
  }

  // ---- menu trees ----

  static std::pair<toolkit::Ms, toolkit::Error> GetListAccessByLoginId(const toolkit::Value& loginId, int64_t cat,
                                                                       const toolkit::M& cfg) {
    toolkit::M config = cfg.IsNil() ? toolkit::M() : cfg;
    int64_t level = config.Has("level") ? config.GetInt("level") : 5;
    User u;
    toolkit::Error uerr;
    if (V::kMenuUserByApplication && config.Has("application"))
      uerr = FindUserByLoginIDAndApp(orm::v1::Ref(u), loginId, toolkit::ToString(*config.Find("application")));
    else
      uerr = S().FindFirst(orm::v1::Ref(u), dalven::Eq("loginid", loginId), "Acl.FindUserByLoginId: ");
    if (uerr) return {toolkit::Ms{}, toolkit::Errorf("Get list found : %s", uerr.Text())};

    std::set<std::string> ids;
    for (const auto& g : u.GetAccessList()) ids.insert(g.AccessID);
    // The user's groups in one read; a group that is missing or cannot be read adds nothing.
    if (!u.Groups.empty()) {
      toolkit::List groupIds(u.Groups.begin(), u.Groups.end());
      Group groupProbe;
      auto [gcur, gerr] = S().Find(&groupProbe, dalven::InList("_id", groupIds), toolkit::M::Nil());
      if (!gerr && gcur) {
        std::vector<Group> groups;
        auto fetchErr = gcur->Fetch(&groups, 0, false);
        gcur->Close();
        if (!fetchErr)
          for (const auto& g : groups)
            for (const auto& grant : g.GetAccessList()) ids.insert(grant.AccessID);
      }
    }
    toolkit::List idList(ids.begin(), ids.end());
    dalven::FilterPtr filter =
        dalven::And(dalven::InList("_id", idList), dalven::Eq("enable", true), dalven::Eq("category", cat));
    dalven::Filters extra;
    for (const char* key : {"parentid", "group1", "group2", "group3", "application"})
      if (config.Has(key)) extra.push_back(dalven::Eq(key, toolkit::ToString(*config.Find(key))));
    if (!extra.empty()) {
      extra.insert(extra.begin(), filter);
      filter = dalven::AndList(extra);
    }

    Access probe;
    auto [cur, ferr] = S().Find(&probe, filter, toolkit::M::Nil());
    if (ferr) return {toolkit::Ms{}, toolkit::Errorf("Get list menu found : %s", ferr.Text())};
    std::vector<Access> items;
    auto err = cur->Fetch(&items, 0, false);
    cur->Close();
    if (err) return {toolkit::Ms{}, toolkit::Errorf("Get list menu found : %s", err.Text())};

    toolkit::Ms top;
    std::map<std::string, toolkit::Ms> children;
    for (const auto& a : items) {
      toolkit::M node = MenuNode(a.ID, a.Title, a.Icon, a.Url, a.Index);
      if (a.ParentId.empty())
        top.push_back(node);
      else
        children[a.ParentId].push_back(node);
    }
    return {NestMenu(top, std::move(children), level), {}};
  }

  static std::pair<toolkit::Ms, toolkit::Error> GetListMenuBySessionId(const toolkit::Value& sessionId,
                                                                       const std::string& apps) {
    Session s;
    if (auto err = S().FindByID(orm::v1::Ref(s), sessionId))
      return {toolkit::Ms{}, toolkit::Errorf("Get list menu found : %s", err.Text())};
    return GetListAccessByLoginId(s.LoginID, 2, toolkit::M{{"application", apps}});
  }
};

}  // namespace acl::detail
