// The master grid's filter tree and column mapping, shared by the grid and the master workbook export.
#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>

#include "apps/duv-ev/controllers/initiative_master/initiative_master_controller.h"
#include "apps/duv-ev/models/access.h"
#include "toolkit/time.h"

namespace duvev::controllers {

namespace {

struct MasterColumn {
  const char* column;
  const char* field;
};

// Several display columns end in one blank, which is part of their name.
const MasterColumn kMasterColumns[] = {
    {"Updated_Date", "updated_date"},
    {"StakeholderID", "Stakeholder"},
    {"ProjectManagerID", "ProjectManager"},
    {"TechnologyLeadID", "TechnologyLead"},
    {"AccountableExecutiveID", "AccountableExecutive"},
    {"SegmentString ", "Segment"},
    {"SubSegmentString ", "SubSegment"},
    {"FunctionsString ", "Functions"},
    {"FiveShiftsString ", "FiveShifts"},
    {"RiskSubtypeString ", "RiskSubtype"},
    {"PrincipleRiskString ", "PrincipleRisk"},
    {"ConductThemeString ", "ConductTheme"},
    {"ConductSubtypeString ", "ConductSubtype"},
    {"ProductAssignmentString ", "ProductAssignment"},
    {"InitiativeCategoryString ", "InitiativeCategory"},
    {"InitiativeSubCategoryString ", "InitiativeSubCategory"},
    {"IsInitiativeTrackedString ", "IsInitiativeTracked"},
    {"ProgressCompletionString", "ProgressCompletion"},
    {"SCCategoryStrings", "SCCategory"},
    {"LifeCycleIdStrings", "LifeCycleId"},
    {"BusinessDriverIdStrings", "BusinessDriverId"},
    {"DisplayProgressStrings", "DisplayProgress"},
    {"AdoptionScoreDenominationStrings", "AdoptionScoreDenomination"},
};

bool MasterSameFold(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && !b[i];
}

// The entry of the key in any letter case; absent when none.
toolkit::Value MasterEntry(const toolkit::M& m, const char* key) {
  if (const toolkit::Value* v = m.Find(key)) return *v;
  for (const auto& e : m.Entries())
    if (MasterSameFold(e.key, key)) return e.value;
  return toolkit::Value();
}

std::string MasterText(const toolkit::M& m, const char* key) {
  toolkit::Value v = MasterEntry(m, key);
  return v.IsString() ? v.Str() : std::string();
}

toolkit::M MasterNode(const toolkit::Value& v) {
  toolkit::Value d = v.Deref();
  return d.IsMap() ? d.AsM() : toolkit::M();
}

bool MasterIsText(const toolkit::Value& v) {
  return v.IsString() && v.GetSpecial() != toolkit::Special::ObjectId && v.GetSpecial() != toolkit::Special::NumberText;
}

// Why a client's field name may not reach a query; empty when it may.
std::string MasterFieldRefusal(const std::string& name) {
  if (name.empty()) return "A field name is empty";
  if (name.find('\0') != std::string::npos) return "A field name holds a NUL character";
  size_t start = 0;
  while (true) {
    if (start < name.size() && name[start] == '$') return "The field name \"" + name + "\" is not allowed";
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return "";
}

dalven::FilterPtr MasterJoin(const std::string& logic, dalven::Filters filters) {
  return logic == "and" ? dalven::And(std::move(filters)) : dalven::Or(std::move(filters));
}

// The condition of one leaf into out (nothing for an operator outside its type's table); false when the
// value is not of the kind its type requires.
bool MasterLeaf(const std::string& field, const std::string& op, const std::string& type, const toolkit::Value& value,
                dalven::Filters* out) {
  if (type == "date") {
    if (!MasterIsText(value)) return false;
    toolkit::Time t;
    if (!toolkit::Time::ParseRFC3339(value.Str(), &t)) t = toolkit::Time();
    toolkit::Value v(t.UTC());
    if (op == "eq") out->push_back(dalven::Eq(field, v));
    else if (op == "gte") out->push_back(dalven::Gte(field, v));
    else if (op == "lte") out->push_back(dalven::Lte(field, v));
    else if (op == "neq") out->push_back(dalven::Ne(field, v));
    return true;
  }
  if (type == "number") {
    double number = 0;
    if (!GridNumber(value, &number)) return false;
    toolkit::Value v(number);
    if (op == "eq") out->push_back(dalven::Eq(field, v));
    else if (op == "gte") out->push_back(dalven::Gte(field, v));
    else if (op == "lte") out->push_back(dalven::Lte(field, v));
    else if (op == "neq") out->push_back(dalven::Ne(field, v));
    return true;
  }
  if (type == "boolean") {
    if (value.Kind() != toolkit::Kind::Bool) return false;
    if (op == "eq") out->push_back(dalven::Eq(field, toolkit::Value(value.Bool())));
    else if (op == "neq") out->push_back(dalven::Ne(field, toolkit::Value(value.Bool())));
    return true;
  }
  if (!MasterIsText(value)) return false;
  const std::string& text = value.Str();
  if (op == "eq") {
    if (text == "GENERATEEXCEL") out->push_back(dalven::Eq("created_by", toolkit::Value("GENERATEEXCEL")));
    else if (text == "NOTGENERATEEXCEL") out->push_back(dalven::Ne("created_by", toolkit::Value("GENERATEEXCEL")));
    else out->push_back(dalven::Eq(field, toolkit::Value(text)));
  } else if (op == "neq") {
    out->push_back(dalven::Ne(field, toolkit::Value(text)));
  } else if (op == "contains") {
    out->push_back(dalven::Contains(field, text));
  } else if (op == "startswith") {
    out->push_back(dalven::Startwith(field, text));
  } else if (op == "endswith") {
    out->push_back(dalven::Endwith(field, text));
  }
  return true;
}

// A node's "Filters" list when it has one (also an empty one).
bool MasterChildren(const toolkit::M& node, toolkit::List* out) {
  toolkit::Value v = MasterEntry(node, "Filters").Deref();
  if (!v.IsList() || v.IsNil()) return false;
  *out = v.Items();
  return true;
}

}  // namespace

bool GridNumber(const toolkit::Value& value, double* out) {
  if (value.IsNumber()) {
    *out = value.Float();
    return true;
  }
  // A decoded JSON number kept as its text.
  if (value.GetSpecial() != toolkit::Special::NumberText) return false;
  const std::string& text = value.Str();
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && !text.empty();
}

std::string InitiativeMasterController::adjustFieldDestination(const std::string& column) {
  for (const auto& c : kMasterColumns)
    if (column == c.column) return c.field;
  return column;
}

GridFilters InitiativeMasterController::generateFilter(const toolkit::List& nodes) {
  GridFilters out;
  for (const auto& item : nodes) {
    toolkit::M node = MasterNode(item);
    toolkit::List children;
    if (MasterChildren(node, &children) && !children.empty()) {
      GridFilters inner = generateFilter(children);
      if (inner.Failed()) return inner;
      out.Filters.push_back(MasterJoin(MasterText(node, "Logic"), std::move(inner.Filters)));
      continue;
    }
    const std::string column = MasterText(node, "Field");
    if (std::string why = MasterFieldRefusal(column); !why.empty()) {
      out.Refused = why;
      return out;
    }
    if (!MasterLeaf(adjustFieldDestination(column), MasterText(node, "Operator"), MasterText(node, "Type"),
                    MasterEntry(node, "Value").Deref(), &out.Filters)) {
      out.WrongKind = true;
      return out;
    }
  }
  return out;
}

GridConditions InitiativeMasterController::GridRequestConditions(const toolkit::M& request) {
  GridConditions out;
  toolkit::M root = MasterNode(MasterEntry(request, "Filter"));
  toolkit::List children;
  if (MasterChildren(root, &children)) {
    GridFilters f = generateFilter(children);
    out.Refused = f.Refused;
    out.WrongKind = f.WrongKind;
    if (f.Failed()) return out;
    out.Filter = MasterJoin(MasterText(root, "Logic"), std::move(f.Filters));
  }
  toolkit::Value sorts = MasterEntry(request, "Sort").Deref();
  if (sorts.IsList() && !sorts.IsNil()) {
    for (const auto& s : sorts.Items()) {
      toolkit::M sort = MasterNode(s);
      const std::string column = MasterText(sort, "Field");
      if (std::string why = MasterFieldRefusal(column); !why.empty()) {
        out.Refused = why;
        return out;
      }
      const std::string field = adjustFieldDestination(column);
      out.Sort.push_back(MasterText(sort, "Dir") == "asc" ? field : "-" + field);
    }
  }
  return out;
}

dalven::FilterPtr LoginOwnerCondition(const std::string& loginID) {
  return dalven::Or(dalven::EqualFold("ProjectManagerID", loginID), dalven::EqualFold("AccountableExecutiveID", loginID),
                    dalven::EqualFold("TechnologyLeadID", loginID), dalven::EqualFold("Milestones.OwnerID", loginID));
}

dalven::FilterPtr OwnerCondition(const std::string& loginID, const std::string& fullName) {
  dalven::FilterPtr byLogin, byName;
  if (!loginID.empty()) byLogin = LoginOwnerCondition(loginID);
  if (!fullName.empty())
    byName = dalven::Or(dalven::Contains("ProjectManager", fullName), dalven::Contains("AccountableExecutive", fullName),
                        dalven::Contains("TechnologyLead", fullName), dalven::Contains("Milestones.Owner", fullName));
  if (byLogin && byName) return dalven::Or(byLogin, byName);
  return byLogin ? byLogin : byName;
}

dalven::Filters MasterScopeConditions(const AccessibilityModel& acc, const std::string& loginID,
                                      const std::string& fullName, const std::string& region,
                                      const std::string& country) {
  const bool anyRead = acc.Global.Read || acc.Region.Read || acc.Country.Read;
  const bool anyOwned = acc.Global.Owned || acc.Region.Owned || acc.Country.Owned;
  dalven::Filters c;
  if (!acc.Global.Read) {
    dalven::Filters g;
    if (acc.Region.Read) g.push_back(dalven::Ne("Region", toolkit::Value(toolkit::List())));
    if (acc.Country.Read) g.push_back(dalven::Ne("Country", toolkit::Value(toolkit::List())));
    if (!g.empty()) c.push_back(dalven::Or(g));
  }
  if (!anyRead && anyOwned)
    if (dalven::FilterPtr owner = OwnerCondition(loginID, fullName)) c.push_back(owner);
  auto placeOrGlobal = [&](const char* field, const std::string& place) {
    return dalven::Or(dalven::Eq(field, toolkit::Value(place)), dalven::Eq("IsGlobal", toolkit::Value(anyRead)));
  };
  if (!region.empty() && country.empty()) c.push_back(placeOrGlobal("Region", region));
  if (!country.empty()) c.push_back(placeOrGlobal("Country", country));
  return c;
}

}  // namespace duvev::controllers
