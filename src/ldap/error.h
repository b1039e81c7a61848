// The LDAP client's result codes, protocol-operation names and error value.
//
// ldap::Error is empty for success. A failure is one of three kinds: a result (a ResultCode and
// its text, shown as "LDAP Result Code <code> <quoted name>: <text>"), a plain error (a
// platform or codec text shown as it is) or a value mismatch ("Unexpected value type: <type>").
// Errors are small immutable values, cheap to copy and safe to share between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/error.h"

namespace ldap {

using ResultCode = uint8_t;

inline constexpr ResultCode LDAPResultSuccess = 0;
inline constexpr ResultCode LDAPResultOperationsError = 1;
inline constexpr ResultCode LDAPResultProtocolError = 2;
inline constexpr ResultCode LDAPResultTimeLimitExceeded = 3;
inline constexpr ResultCode LDAPResultSizeLimitExceeded = 4;
inline constexpr ResultCode LDAPResultCompareFalse = 5;
inline constexpr ResultCode LDAPResultCompareTrue = 6;
inline constexpr ResultCode LDAPResultAuthMethodNotSupported = 7;
inline constexpr ResultCode LDAPResultStrongAuthRequired = 8;
inline constexpr ResultCode LDAPResultReferral = 10;
inline constexpr ResultCode LDAPResultAdminLimitExceeded = 11;
inline constexpr ResultCode LDAPResultUnavailableCriticalExtension = 12;
inline constexpr ResultCode LDAPResultConfidentialityRequired = 13;
inline constexpr ResultCode LDAPResultSaslBindInProgress = 14;
inline constexpr ResultCode LDAPResultNoSuchAttribute = 16;
inline constexpr ResultCode LDAPResultUndefinedAttributeType = 17;
inline constexpr ResultCode LDAPResultInappropriateMatching = 18;
inline constexpr ResultCode LDAPResultConstraintViolation = 19;
inline constexpr ResultCode LDAPResultAttributeOrValueExists = 20;
inline constexpr ResultCode LDAPResultInvalidAttributeSyntax = 21;
inline constexpr ResultCode LDAPResultNoSuchObject = 32;
inline constexpr ResultCode LDAPResultAliasProblem = 33;
inline constexpr ResultCode LDAPResultInvalidDNSyntax = 34;
inline constexpr ResultCode LDAPResultAliasDereferencingProblem = 36;
inline constexpr ResultCode LDAPResultInappropriateAuthentication = 48;
inline constexpr ResultCode LDAPResultInvalidCredentials = 49;
inline constexpr ResultCode LDAPResultInsufficientAccessRights = 50;
inline constexpr ResultCode LDAPResultBusy = 51;
inline constexpr ResultCode LDAPResultUnavailable = 52;
inline constexpr ResultCode LDAPResultUnwillingToPerform = 53;
inline constexpr ResultCode LDAPResultLoopDetect = 54;
inline constexpr ResultCode LDAPResultNamingViolation = 64;
inline constexpr ResultCode LDAPResultObjectClassViolation = 65;
inline constexpr ResultCode LDAPResultNotAllowedOnNonLeaf = 66;
inline constexpr ResultCode LDAPResultNotAllowedOnRDN = 67;
inline constexpr ResultCode LDAPResultEntryAlreadyExists = 68;
inline constexpr ResultCode LDAPResultObjectClassModsProhibited = 69;
inline constexpr ResultCode LDAPResultAffectsMultipleDSAs = 71;
inline constexpr ResultCode LDAPResultOther = 80;

// The client's own codes.
inline constexpr ResultCode ClientTransportFailure = 201;
inline constexpr ResultCode ClientFilterSyntax = 202;
inline constexpr ResultCode ClientDescribeFailure = 204;
inline constexpr ResultCode ClientEncodeFailure = 205;
inline constexpr ResultCode ClientDecodeFailure = 206;
inline constexpr ResultCode ClientControlMissing = 207;
inline constexpr ResultCode ClientConnectionClosed = 211;
inline constexpr ResultCode ClientUnexpectedValue = 212;

// "ResultSuccess", "ResultInvalidCredentials", ...; "ResultCode(<n>)" for codes without a name.
std::string ResultCodeString(ResultCode code);

// The tag of a protocol operation (class Application).
using ApplicationCode = uint64_t;

inline constexpr ApplicationCode ApplicationBindRequest = 0;
inline constexpr ApplicationCode ApplicationBindResponse = 1;
inline constexpr ApplicationCode ApplicationUnbindRequest = 2;
inline constexpr ApplicationCode ApplicationSearchRequest = 3;
inline constexpr ApplicationCode ApplicationSearchResultEntry = 4;
inline constexpr ApplicationCode ApplicationSearchResultDone = 5;
inline constexpr ApplicationCode ApplicationModifyRequest = 6;
inline constexpr ApplicationCode ApplicationModifyResponse = 7;
inline constexpr ApplicationCode ApplicationAddRequest = 8;
inline constexpr ApplicationCode ApplicationAddResponse = 9;
inline constexpr ApplicationCode ApplicationDelRequest = 10;
inline constexpr ApplicationCode ApplicationDelResponse = 11;
inline constexpr ApplicationCode ApplicationModifyDNRequest = 12;
inline constexpr ApplicationCode ApplicationModifyDNResponse = 13;
inline constexpr ApplicationCode ApplicationCompareRequest = 14;
inline constexpr ApplicationCode ApplicationCompareResponse = 15;
inline constexpr ApplicationCode ApplicationAbandonRequest = 16;
inline constexpr ApplicationCode ApplicationSearchResultReference = 19;
inline constexpr ApplicationCode ApplicationExtendedRequest = 23;
inline constexpr ApplicationCode ApplicationExtendedResponse = 24;

// "ApplicationBindRequest", ...; "ApplicationCode(<n>)" for other tags.
std::string ApplicationCodeString(ApplicationCode code);

class Error {
 public:
  Error() = default;  // success

  // A result-code error; Text() is "LDAP Result Code %d %q: %s".
  static Error New(ResultCode code, std::string text);
  // A plain error whose Text() is the given text.
  static Error Plain(std::string text);
  static Error From(const toolkit::Error& err) { return err ? Plain(err.Text()) : Error(); }
  // A value of an unexpected type; Text() is "Unexpected value type: <type>".
  static Error ValueMismatch(std::string typeName);

  explicit operator bool() const { return state_ != nullptr; }
  bool ok() const { return state_ == nullptr; }

  // True for a result-code error (the kind that carries Code()).
  bool IsResult() const { return state_ && state_->kind == Kind::Result; }
  bool IsValueMismatch() const { return state_ && state_->kind == Kind::Mismatch; }
  // The result code of a result-code error; 0 for any other error and for success.
  ResultCode Code() const { return IsResult() ? state_->code : 0; }
  // The text without the result-code frame (the server's diagnostic message, for example).
  const std::string& Message() const;
  // The full text.
  std::string Text() const;
  toolkit::Error ToError() const { return state_ ? toolkit::Error(Text()) : toolkit::Error(); }

  friend bool operator==(const Error& a, const Error& b);

 private:
  enum class Kind { Result, Plain, Mismatch };
  struct State {
    Kind kind;
    ResultCode code;
    std::string text;
  };
  std::shared_ptr<const State> state_;
};

}  // namespace ldap
