// The check of a posted agenda and the audit comparison of a shared-agenda save, shared by the
// applications that keep a shared agenda. The audit:
// a posted item against the stored item of its business driver. Each difference is one audit entry
// under the label the application gives: a changed name, the leads (compared and written as the texts
// joined by ",", so a new order counts), a changed status. An unchanged item gives none.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace wefta {
struct JsonBodyTree;
}

namespace appshared {

// The most items one agenda save carries: the page posts every non-empty item of every driver of every
// category, a few hundred at most.
inline constexpr size_t kMaxAgendaItems = 1000;

// Why a posted agenda may not replace the stored one, checked whole before anything is read or written:
// the body one JSON object whose "SharedAgendaList" is at most kMaxAgendaItems objects, each naming its
// driver ("BDId") and its "Name" as texts, the item record's other fields of their kinds; the empty
// text when it may. An empty list is an intended empty agenda.
std::string AgendaSaveFault(const wefta::JsonBodyTree& body);

// What the comparison reads of an agenda item.
struct AgendaAuditItem {
  std::string Name;
  std::vector<std::string> Leads;
  std::string RAG;
};

// The module, action and label of the entries.
struct AgendaAuditTexts {
  std::string Module;
  std::string Action;
  std::string Label;
};

// Writes one audit entry (module, action, label, old value, new value).
using AgendaAuditWriter = std::function<void(const std::string& module, const std::string& action,
                                             const std::string& label, const std::string& oldValue,
                                             const std::string& newValue)>;

// The texts joined by ",".
std::string AgendaJoin(const std::vector<std::string>& texts);

// Writes the entries of the differences between the stored and the posted item, in the order name,
// leads, status; answers how many were written.
int AuditAgendaItem(const AgendaAuditItem& before, const AgendaAuditItem& after, const AgendaAuditTexts& texts,
                    const AgendaAuditWriter& write);

}  // namespace appshared
