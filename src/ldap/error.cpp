/*
 * Turns result and operation codes into names, and builds, compares and prints the immutable Error
 * value. The three factories each put a kind, a code and a text into one shared State, and Text()
 * picks its frame from that kind. Success has no State at all, so the readers here test the
 * pointer before they touch the fields. Names come from two fixed tables, with a numbered fallback
 * for codes they lack.
 */
#include "ldap/error.h"

#include <map>

#include "ber/quote.h"

namespace ldap {

namespace {

// Built on the first call, so it also works while other files' globals are still being
// initialised. The client's own codes, from 201 up, have no entry.
const std::map<ResultCode, std::string>& ResultNames() {
  static const std::map<ResultCode, std::string> m = {
      {0, "ResultSuccess"},
      {1, "ResultOperationsError"},
      {2, "ResultProtocolError"},
      {3, "ResultTimeLimitExceeded"},
      {4, "ResultSizeLimitExceeded"},
      {5, "ResultCompareFalse"},
      {6, "ResultCompareTrue"},
      {7, "ResultAuthMethodNotSupported"},
      {8, "ResultStrongAuthRequired"},
      {10, "ResultReferral"},
      {11, "ResultAdminLimitExceeded"},
      {12, "ResultUnavailableCriticalExtension"},
      {13, "ResultConfidentialityRequired"},
      {14, "ResultSaslBindInProgress"},
      {16, "ResultNoSuchAttribute"},
      {17, "ResultUndefinedAttributeType"},
      {18, "ResultInappropriateMatching"},
      {19, "ResultConstraintViolation"},
      {20, "ResultAttributeOrValueExists"},
      {21, "ResultInvalidAttributeSyntax"},
      {32, "ResultNoSuchObject"},
      {33, "ResultAliasProblem"},
      {34, "ResultInvalidDNSyntax"},
      {36, "ResultAliasDereferencingProblem"},
      {48, "ResultInappropriateAuthentication"},
      {49, "ResultInvalidCredentials"},
      {50, "ResultInsufficientAccessRights"},
      {51, "ResultBusy"},
      {52, "ResultUnavailable"},
      {53, "ResultUnwillingToPerform"},
      {54, "ResultLoopDetect"},
      {64, "ResultNamingViolation"},
      {65, "ResultObjectClassViolation"},
      {66, "ResultNotAllowedOnNonLeaf"},
      {67, "ResultNotAllowedOnRDN"},
      {68, "ResultEntryAlreadyExists"},
      {69, "ResultObjectClassModsProhibited"},
      {71, "ResultAffectsMultipleDSAs"},
      {80, "ResultOther"},
  };
  return m;
}

const std::map<ApplicationCode, std::string>& ApplicationNames() {
  static const std::map<ApplicationCode, std::string> m = {
      {0, "ApplicationBindRequest"},
      {1, "ApplicationBindResponse"},
      {2, "ApplicationUnbindRequest"},
      {3, "ApplicationSearchRequest"},
      {4, "ApplicationSearchResultEntry"},
      {5, "ApplicationSearchResultDone"},
      {6, "ApplicationModifyRequest"},
      {7, "ApplicationModifyResponse"},
      {8, "ApplicationAddRequest"},
      {9, "ApplicationAddResponse"},
      {10, "ApplicationDelRequest"},
      {11, "ApplicationDelResponse"},
      {12, "ApplicationModifyDNRequest"},
      {13, "ApplicationModifyDNResponse"},
      {14, "ApplicationCompareRequest"},
      {15, "ApplicationCompareResponse"},
      {16, "ApplicationAbandonRequest"},
      {19, "ApplicationSearchResultReference"},
      {23, "ApplicationExtendedRequest"},
      {24, "ApplicationExtendedResponse"},
  };
  return m;
}

const std::string kEmpty;

}  // namespace

std::string ResultCodeString(ResultCode code) {
  auto it = ResultNames().find(code);
  if (it != ResultNames().end()) return it->second;
  // to_string takes the 8-bit code as an int, so 201 gives "ResultCode(201)" rather than a
  // character.
  return "ResultCode(" + std::to_string(code) + ")";
}

std::string ApplicationCodeString(ApplicationCode code) {
  auto it = ApplicationNames().find(code);
  if (it != ApplicationNames().end()) return it->second;
  return "ApplicationCode(" + std::to_string(code) + ")";
}

// The code is not looked at: an Error made with 0 still holds a State and so tests as a failure.
Error Error::New(ResultCode code, std::string text) {
  Error e;
  e.state_ = std::make_shared<const State>(State{Kind::Result, code, std::move(text)});
  return e;
}

// Stores code 0, as ValueMismatch does, so operator== tells two plain errors apart by text alone.
Error Error::Plain(std::string text) {
  Error e;
  e.state_ = std::make_shared<const State>(State{Kind::Plain, 0, std::move(text)});
  return e;
}

Error Error::ValueMismatch(std::string typeName) {
  Error e;
  e.state_ = std::make_shared<const State>(State{Kind::Mismatch, 0, std::move(typeName)});
  return e;
}

// Returns a reference, so success needs an object that outlives the call. For a failure the text
// lives in State and stays valid while some Error still shares it.
const std::string& Error::Message() const { return state_ ? state_->text : kEmpty; }

std::string Error::Text() const {
  if (!state_) return {};
  switch (state_->kind) {
    case Kind::Result:
      return "LDAP Result Code " + std::to_string(state_->code) + " " + ber::Quote(ResultCodeString(state_->code)) +
             ": " + state_->text;
    case Kind::Mismatch:
      return "Unexpected value type: " + state_->text;
    case Kind::Plain:
      break;
  }
  return state_->text;
}

bool operator==(const Error& a, const Error& b) {
  // Settles two successes and two copies of one failure without comparing text. After the null
  // check below, failures built separately are equal when kind, code and text all match.
  if (a.state_ == b.state_) return true;
  if (!a.state_ || !b.state_) return false;
  return a.state_->kind == b.state_->kind && a.state_->code == b.state_->code && a.state_->text == b.state_->text;
}

}  // namespace ldap
