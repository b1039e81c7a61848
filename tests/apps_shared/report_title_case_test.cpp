// The title case of the login activity workbooks' action rows: the letter that begins a word takes its
// capital (title) form, letters beyond ASCII included; nothing else changes.
#include <gtest/gtest.h>

#include "apps/shared/activity_grid.h"

namespace appshared {
namespace {

TEST(ReportTitleCase, EveryLetterThatBeginsAWordTakesItsCapitalForm) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"view page", "View Page"},
      {"e-mail sent", "E-Mail Sent"},
      {"user_name", "User_name"},
      {"ABC def", "ABC Def"},
      {"3rd try", "3rd Try"},
      {"\xC3\xA9lan vital", "\xC3\x89lan Vital"},                 // élan vital -> Élan Vital
      {"vital \xC3\xA9lan", "Vital \xC3\x89lan"},                 // after a blank
      {"\xC3\xBC" "ber-\xC3\xB6l", "\xC3\x9C" "ber-\xC3\x96l"},   // über-öl -> Über-Öl
      {"a\xC2\xA0\xC3\xB1u", "A\xC2\xA0\xC3\x91u"},               // after a no-break space: ñ -> Ñ
      {"caf\xC3\xA9 bar", "Caf\xC3\xA9 Bar"},                     // inside a word: é stays
      {"\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1", "\xCE\xA3\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"},  // σοφια -> Σοφια
      {"\xC7\x86ungla", "\xC7\x85ungla"},                         // ǆ takes its title form ǅ, not Ǆ
      {"\xC3\x9F" "a", "\xC3\x9F" "a"},                           // ß has no single capital: it stays
      {"\xE2\x82\xAC" "a b", "\xE2\x82\xAC" "a B"},               // € separates nothing
      {"\xFF" "a b", "\xFF" "a B"},                               // a byte that is no UTF-8 stays
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(reports::ReportTitleCase(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace appshared
